// Turns the estimated echo into a gain for each bin of the near end.
#pragma once

#include <array>
#include <cstdint>

#include "audio_processing/aecm/echo_channel.h"
#include "audio_processing/aecm/spectrum.h"

namespace kavrel::aecm {

inline constexpr int kMaxEchoMode = 4;

/// The factor by which the echo estimate is exaggerated: most when it matches the near end, least
/// in double talk, and fading to zero while the far end is silent.
class SuppressionGain {
 public:
  explicit SuppressionGain(int echoMode = 3)
      : _doubleTalkQ8(32 << echoMode), _gainQ8(_doubleTalkQ8), _previousTargetQ8(_doubleTalkQ8) {}

  /// Returns the new gain in Q8.
  int Update(bool farActive, int mismatchQ8);

 private:
  int TargetQ8(int mismatchQ8) const;

  int _doubleTalkQ8;
  int _gainQ8;
  int _previousTargetQ8;
};

class WienerFilter {
 public:
  explicit WienerFilter(bool wideband) : _wideband(wideband) {}

  /// 1 - suppression gain x echo / near end, with both smoothed over time.
  GainsQ14 ComputeGains(const EchoEstimate& echo, int suppressionGainQ8, const Magnitudes& nearEnd);

 private:
  bool _wideband;
  std::array<int32_t, kBins> _echo{};
  std::array<int16_t, kBins> _nearEnd{};
  int _nearQ = 0;
};

}  // namespace kavrel::aecm
