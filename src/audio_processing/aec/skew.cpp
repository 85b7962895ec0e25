/*
 * Estimates how far the render clock runs ahead of the capture clock and resamples the far end to
 * match. KavrelAecSkew::Update lets 25 calls pass, stores 400 raw values and has EstimateDrift fit
 * them on the call after that; the drift then stays fixed. Until then the skew is 0 and no
 * resampling is needed. Resample carries its position and last input over to the next call, so
 * blocks must come in order.
 */
#include "audio_processing/aec/skew.h"

#include <algorithm>
#include <cmath>

#include "audio_processing/utility/float_samples.h"

namespace kavrel::aec {
namespace {

constexpr float kNegligibleSkew = 0.001F;
constexpr float kMinSkew = -0.5F;  // Doubles the number of samples.
constexpr float kMaxSkew = 1.0F;

constexpr double kImplausibleDriftSeconds = 0.04;
constexpr double kAlwaysPlausibleDriftSeconds = 0.0025;
constexpr double kOutlierDeviations = 5;

struct OpenInterval {
  static OpenInterval AroundZero(double reach) {
    return {-static_cast<int>(reach), static_cast<int>(reach)};
  }

  bool Contains(int value) const { return lower < value && value < upper; }

  int lower;
  int upper;
};

// The mean of f over the values within the interval.
template <typename F>
std::optional<double> MeanWithin(std::span<const int32_t> values, OpenInterval interval, F f) {
  double sum = 0;
  int count = 0;
  for (const int32_t value : values) {
    if (interval.Contains(value)) {
      sum += f(value);
      ++count;
    }
  }
  return count > 0 ? std::optional(sum / count) : std::nullopt;
}

// The least-squares slope of a series against its index.
class SlopeFit {
 public:
  void Add(double y) {
    ++_count;
    _sumX += _count;
    _sumXx += _count * _count;
    _sumY += y;
    _sumXy += _count * y;
  }

  // Skews of 2, 2 and 2 accumulate to 2, 4 and 6 at x = 1, 2 and 3, which gives (28 - 2 * 12) /
  // (14 - 2 * 6) = 2. A single point gives 0.
  std::optional<float> Slope() const {
    if (_count == 0) return std::nullopt;
    const double meanX = _sumX / _count;
    const double denominator = _sumXx - meanX * _sumX;
    return denominator != 0 ? static_cast<float>((_sumXy - meanX * _sumY) / denominator) : 0.0F;
  }

 private:
  double _count = 0;
  double _sumX = 0;
  double _sumXx = 0;
  double _sumY = 0;
  double _sumXy = 0;
};

}  // namespace

std::optional<float> EstimateDrift(std::span<const int32_t> rawSkews, int deviceRateHz) {
  const auto plausible = OpenInterval::AroundZero(kImplausibleDriftSeconds * deviceRateHz);
  const auto small = OpenInterval::AroundZero(kAlwaysPlausibleDriftSeconds * deviceRateHz);

  const auto mean = MeanWithin(rawSkews, plausible, [](double value) { return value; });
  if (!mean) return std::nullopt;
  const auto distance = [centre = *mean](double value) { return std::abs(value - centre); };
  // The 1 keeps the open interval from being empty when all plausible values are equal and their
  // mean distance is 0.
  const double reach =
      kOutlierDeviations * MeanWithin(rawSkews, plausible, distance).value_or(0) + 1;
  const OpenInterval typical{static_cast<int>(*mean - reach), static_cast<int>(*mean + reach)};

  SlopeFit fit;
  double accumulated = 0;
  for (const int32_t value : rawSkews) {
    // A rejected value advances neither the sum nor the index, so an outlier leaves no step in the
    // fitted line.
    if (small.Contains(value) || typical.Contains(value)) {
      accumulated += value;
      fit.Add(accumulated);
    }
  }
  return fit.Slope();
}

KavrelAecSkew::KavrelAecSkew(int deviceRateHz, int bandRateHz)
    : _deviceRateHz(deviceRateHz),
      _deviceSamplesPerSample(static_cast<float>(deviceRateHz) / static_cast<float>(bandRateHz)) {}

bool KavrelAecSkew::Update(int32_t rawSkew, int samplesPerCall) {
  if (_settlingCallsLeft > 0) {
    --_settlingCallsLeft;
    return true;
  }
  if (_rawCount < _rawSkews.size()) {
    _rawSkews[_rawCount++] = rawSkew;
    return true;
  }
  bool estimated = true;
  // A failed estimate is stored as a drift of 0, so it is not tried again.
  if (!_drift) {
    const std::optional<float> estimate = EstimateDrift(_rawSkews, _deviceRateHz);
    estimated = estimate.has_value();
    _drift = estimate.value_or(0.0F);
  }
  // A drift of 4.8 device samples at 48000 Hz, over 160 samples at 16000 Hz, is a skew of 4.8 / (3
  // * 160) = 0.01.
  const float skew = *_drift / (_deviceSamplesPerSample * static_cast<float>(samplesPerCall));
  _skew = std::clamp(skew, kMinSkew, kMaxSkew);
  return estimated;
}

bool KavrelAecSkew::NeedsResampling() const { return std::abs(_skew) >= kNegligibleSkew; }

// The input must not be empty. At the smallest step, 0.5, 160 samples give up to 320, which is all
// that _output holds.
std::span<const int16_t> KavrelAecSkew::Resample(std::span<const int16_t> samples) {
  const float step = 1 + _skew;
  size_t count = 0;
  float time = _position;  // 0 is the last sample of the previous call.
  while (time < static_cast<float>(samples.size())) {
    const auto index = static_cast<size_t>(time);
    const float before = index == 0 ? _lastInput : samples[index - 1];
    const float fraction = time - static_cast<float>(index);
    _output[count++] =
        apm::ToSample(before + fraction * (static_cast<float>(samples[index]) - before));
    // Derived from the count, so that rounding errors do not pile up. With 4 samples and a step of
    // 1.5, the times 0, 1.5 and 3 give output, and 4.5 leaves a position of 0.5 for the next call.
    time = step * static_cast<float>(count) + _position;
  }
  _position = time - static_cast<float>(samples.size());
  _lastInput = samples.back();
  return std::span(_output).first(count);
}

}  // namespace kavrel::aec
