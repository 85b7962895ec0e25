// A first-order low-pass filter for samples that arrive at uneven intervals.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace kavrel::video {

class ExpFilter {
 public:
  explicit ExpFilter(float alpha, float maximum = std::numeric_limits<float>::max())
      : _alpha(alpha), _maximum(maximum) {}

  void Reset(float alpha) {
    _alpha = alpha;
    _value.reset();
  }

  /// Changes how fast the filter forgets, keeping its value.
  void SetAlpha(float alpha) { _alpha = alpha; }

  /// Takes a sample that stands for `exponent` steps. The first sample is taken as it is.
  float Apply(float exponent, float sample) {
    const float keep = exponent == 1 ? _alpha : std::pow(_alpha, exponent);
    _value = std::min(_value ? keep * *_value + (1 - keep) * sample : sample, _maximum);
    return *_value;
  }

  /// -1 before the first sample.
  float Value() const { return _value.value_or(-1.0F); }

 private:
  float _alpha;
  float _maximum;
  std::optional<float> _value;
};

}  // namespace kavrel::video
