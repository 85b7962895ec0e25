// The signal path of the echo canceller: the adaptive filter subtracts its estimate of the echo,
// the suppressor attenuates what is left, and comfort noise fills the gaps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "audio_processing/aec/adaptive_filter.h"
#include "audio_processing/aec/coherence.h"
#include "audio_processing/aec/comfort_noise.h"
#include "audio_processing/aec/metrics.h"
#include "audio_processing/aec/suppressor.h"
#include "audio_processing/aec/transform.h"
#include "audio_processing/utility/block_framer.h"

namespace kavrel::aec {

inline constexpr int kFarHistorySamples = 3072;

/// The capture signal and where its cleaned version goes. The high band is null below 32000 Hz.
struct BandPointers {
  const int16_t* in = nullptr;
  const int16_t* inHigh = nullptr;
  int16_t* out = nullptr;
  int16_t* outHigh = nullptr;
};

class KavrelAecCore {
 public:
  explicit KavrelAecCore(int sampleRateHz);

  void SetSuppression(SuppressionLevel level) { _suppressor.SetLevel(level); }
  /// Enabling restarts the metrics; disabling freezes them.
  void EnableMetrics(bool enable);

  /// Cleans 80 samples, against the far end as it was `knownDelay` samples ago.
  void ProcessFrame(const apm::Frame& farEnd, const BandPointers& bands, int knownDelay);

  bool HasEcho() const { return _suppressor.HasEcho(); }
  KavrelAec_Metrics Metrics() const { return _metrics.Report(); }

 private:
  using Framer = apm::BlockFramer<3, 2>;

  /// The spectra of two blocks of a signal: for the filter, and windowed for the suppressor.
  struct Spectra {
    Spectrum plain;
    Spectrum windowed;
  };

  apm::Frame DelayFarEnd(const apm::Frame& farEnd, int delay);
  void ProcessBlock(const Framer::InputBlocks& in, Framer::OutputBlocks& out);
  std::array<Spectrum, 4> AnalyseFarAndNear() const;
  Spectra AnalyseError() const;
  const Spectrum& AlignFarEnd(const Spectrum& newest);
  Block Synthesise(const Spectrum& spectrum);
  Block ProcessHighBand(const Block& block, const Bins& gains);

  bool _narrowband;
  bool _hasHighBand;

  std::array<int16_t, kFarHistorySamples> _farHistory{};
  size_t _farWritePos = 0;
  Framer _framer;

  FftBuffer _farEnd{};
  FftBuffer _nearEnd{};
  FftBuffer _error{};
  Block _previousHighBand{};
  FloatBlock _overlap{};

  std::array<Spectrum, kPartitions> _windowedFarEnd;  ///< A ring.
  size_t _newestFarEnd = 0;
  size_t _echoPartition = 0;
  int _blocksSinceAlignment = 0;

  AdaptiveFilter _filter{_narrowband};
  Coherence _coherence{_narrowband};
  Suppressor _suppressor{_narrowband};
  ComfortNoise _comfortNoise{_narrowband};
  bool _metricsEnabled = false;
  EchoMetrics _metrics;
};

}  // namespace kavrel::aec
