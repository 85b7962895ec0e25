// An exponential moving average whose samples need not be evenly spaced.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavrel::video {

class ExpFilter {
 public:
  /// The value before the first sample. Samples are never negative.
  static constexpr float kEmpty = -1;

  /// `alpha` is the weight that the old value keeps over one step.
  explicit ExpFilter(float alpha, float maximum = std::numeric_limits<float>::max())
      : _alpha(alpha), _maximum(maximum) {}

  void Reset(float alpha) {
    _alpha = alpha;
    _value = kEmpty;
  }

  void SetAlpha(float alpha) { _alpha = alpha; }

  /// Takes a sample that comes `steps` after the previous one.
  float Apply(float steps, float sample) {
    if (_value != kEmpty) {
      const float kept = steps == 1 ? _alpha : std::pow(_alpha, steps);
      sample = kept * _value + (1 - kept) * sample;
    }
    _value = std::min(sample, _maximum);
    return _value;
  }

  float Value() const { return _value; }

 private:
  float _alpha;
  float _maximum;
  float _value = kEmpty;
};

}  // namespace kavrel::video
