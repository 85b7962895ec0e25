// Decides by how much the echo canceller's core delays the far end.
#pragma once

#include <algorithm>

namespace kavrel::aec {

/// Every change of the delay costs the adaptive filter its convergence, so the known delay follows
/// the measured one only after that has stayed outside a band around it for a quarter of a second.
class DelayTracker {
 public:
  int KnownSamples() const { return _known; }

  /// Called every 10 ms with the measured delay in samples.
  void Update(int delay) {
    _filtered = std::max(0, static_cast<int>(0.8 * _filtered + 0.2 * delay));
    const int lead = _filtered - _known;
    if (lead > kMaxLead) {
      _framesOutside = _lastLead < kMinLead ? 0 : _framesOutside + 1;
    } else if (lead < kMinLead && _known > 0) {
      _framesOutside = _lastLead > kMaxLead ? 0 : _framesOutside + 1;
    } else {
      _framesOutside = 0;
    }
    _lastLead = lead;
    if (_framesOutside > kPatienceFrames) {
      _known = std::max(_filtered - kTargetLead, 0);
    }
  }

 private:
  /// The lead, in samples, is how far into the filter the echo is expected to begin.
  static constexpr int kMinLead = 96;
  static constexpr int kTargetLead = 160;
  static constexpr int kMaxLead = 224;
  static constexpr int kPatienceFrames = 25;

  int _filtered = 0;
  int _known = 0;
  int _lastLead = 0;
  int _framesOutside = 0;
};

}  // namespace kavrel::aec
