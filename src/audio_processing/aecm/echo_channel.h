// The mobile echo control's model of the echo path: one gain for each frequency bin.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "audio_processing/aecm/far_end_activity.h"
#include "audio_processing/aecm/spectrum.h"

namespace kavrel::aecm {

using EchoPath = std::array<int16_t, kBins>;  ///< Q12.

const EchoPath& DefaultEchoPath(int sampleRateHz);

struct EchoEstimate {
  std::array<int32_t, kBins> bins{};  ///< In Q(12 + farQ).
  int farQ = 0;
  int mismatchQ8 = 0;  ///< Between its log energy and the near end's; large in double talk.
};

/// There are two copies of the path. The adaptive one learns all the time, and may be misled by
/// near-end speech. The stored one gives the estimate, and is replaced only by a better one.
class EchoChannel {
 public:
  explicit EchoChannel(const EchoPath& path) { Load(path); }

  void Load(const EchoPath& path);
  const EchoPath& Stored() const { return _stored; }

  /// Learns from one block, in which `farEnd` is aligned with its echo, and estimates that echo.
  EchoEstimate Process(const Magnitudes& farEnd, const Magnitudes& nearEnd,
                       const FarEndActivity& activity, bool starting);

 private:
  struct LogEnergies {
    int nearEnd = 0;
    int adaptiveEcho = 0;
    int storedEcho = 0;
  };

  /// Errors are sums of log-energy differences over the energy history.
  struct Validation {
    int loudBlocks = 0;
    int previousAdaptiveError = 1000;
    int previousStoredError = 1000;
    int threshold = std::numeric_limits<int>::max();  ///< For storing the adaptive path.
  };

  void MeasureEnergies(const Magnitudes& farEnd, const Magnitudes& nearEnd);
  void ScaleDownInitialPath();
  void Adapt(const Magnitudes& farEnd, const Magnitudes& nearEnd, int stepShift);
  void Validate();
  void RestoreAdaptive();

  EchoPath _stored{};
  EchoPath _adaptive{};
  std::array<int32_t, kBins> _adaptiveQ28{};
  std::array<LogEnergies, 20> _energies{};  ///< The newest first.
  Validation _validation;
  bool _awaitingFirstActivity = true;
};

struct BinObservation {
  uint32_t farEnd;
  int farQ;
  uint32_t nearEnd;
  int nearQ;
};

/// One NLMS step: the change to a bin's gain, or none when there is nothing to learn.
std::optional<int32_t> ChannelCorrectionQ28(int32_t channelQ28, const BinObservation& seen, int bin,
                                            int stepShift);

}  // namespace kavrel::aecm
