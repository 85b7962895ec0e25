/*
 * Makes and transforms 16-bit test signals. Nearly all of them pass through Generate, which
 * computes each sample as a double from its index and rounds and saturates it once, in ToSample.
 * Randomness comes from Random alone, so a seed fixes the noise, and the order of draws is part of
 * the result.
 */
#include "support/signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kavrel::test {
namespace {

using std::numbers::pi;

// Several callers take the index as a double, so that their arithmetic is not done in unsigned
// integers.
template <typename ValueAt>
Samples Generate(size_t count, ValueAt valueAt) {
  Samples samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = ToSample(valueAt(i));
  return samples;
}

// Silence past the end lets Mixed and Interleaved take signals of unequal length.
double At(SampleView signal, size_t index) { return index < signal.size() ? signal[index] : 0; }

/// One side of a Blackman-windowed sinc, tabulated finely enough to interpolate.
class SincKernel {
 public:
  static constexpr int kZeroCrossings = 16;

  // The two extra entries stay 0. An argument at or beyond 16 is limited to index 8192, and
  // interpolation also reads 8193.
  SincKernel() : _table(kZeroCrossings * kSteps + 2) {
    // Set by hand, as sin(x) / x is 0 / 0 here.
    _table[0] = 1;
    for (int i = 1; i < kZeroCrossings * kSteps; ++i) {
      const double x = pi * i / kSteps;
      // Runs from 0 to pi over the table, so the window falls from 1 at the centre to 0 at the
      // last crossing.
      const double w = x / kZeroCrossings;
      _table[i] = std::sin(x) / x * (0.42 + 0.5 * std::cos(w) + 0.08 * std::cos(2 * w));
    }
  }

  double operator()(double x) const {
    const double at = std::min<double>(std::abs(x), kZeroCrossings) * kSteps;
    const auto index = static_cast<int>(at);
    return _table[index] + (at - index) * (_table[index + 1] - _table[index]);
  }

 private:
  static constexpr int kSteps = 512;
  std::vector<double> _table;
};

}  // namespace

uint32_t Random::Next() {
  // SplitMix64.
  uint64_t z = _state += 0x9E3779B97F4A7C15;
  // Each step folds high bits into low ones and multiplies modulo 2^64; the upper half of the
  // result is returned.
  z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9;
  z = (z ^ z >> 27) * 0x94D049BB133111EB;
  return static_cast<uint32_t>((z ^ z >> 31) >> 32);
}

int Random::Between(int low, int high) {
  // The span is worked out in 64 bits, so the full range of int does not overflow. high must not
  // be below low. Even a span of one uses up a draw.
  return static_cast<int>(low + Next() % (int64_t{high} - low + 1));
}

// Divides by 2^32, so the largest result is just under 1.
double Random::Uniform() { return Next() / 4294967296.0; }

double Random::Gaussian() {
  // Box-Muller, at two draws a value. 1 - Uniform() lies above 0, which keeps the logarithm
  // finite.
  const double radius = std::sqrt(-2 * std::log(1 - Uniform()));
  return radius * std::cos(2 * pi * Uniform());
}

Bytes Random::NextBytes(size_t count) {
  Bytes bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(Next());
  return bytes;
}

int16_t ToSample(double value) {
  // Limits before rounding, so the cast always fits. Halves round away from zero: 2.5 gives 3 and
  // -2.5 gives -3.
  return static_cast<int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

Samples Tone(double toneHz, int rateHz, size_t count, double amplitude) {
  return Sweep(toneHz, toneHz, rateHz, count, amplitude);
}

Samples Sweep(double fromHz, double toHz, int rateHz, size_t count, double amplitude) {
  return Generate(count, [&](double i) {
    // Phase is the sum of all frequencies so far, so it needs their mean, not the current one.
    // From 100 to 300 Hz over 8000 samples, sample 4000 has reached 200 Hz, but the mean up to it
    // is 150.
    const double meanHz = fromHz + (toHz - fromHz) * i / (2 * static_cast<double>(count));
    return amplitude * std::sin(2 * pi * meanHz * i / rateHz);
  });
}

Samples FullScaleSquare(double toneHz, int rateHz, size_t count) {
  return Generate(
      count, [&](double i) { return std::fmod(toneHz * i / rateHz, 1) < 0.5 ? 32767 : -32768; });
}

Samples WhiteNoise(uint64_t seed, size_t count, double rms) {
  Random random(seed);
  return Generate(count, [&](size_t) { return rms * random.Gaussian(); });
}

Samples Scaled(SampleView signal, double gainDb) {
  const double gain = std::pow(10, gainDb / 20);
  return Generate(signal.size(), [&](size_t i) { return gain * signal[i]; });
}

Samples Delayed(SampleView signal, size_t delay) {
  return Generate(signal.size(), [&](size_t i) { return i < delay ? 0 : signal[i - delay]; });
}

Samples Mixed(SampleView a, SampleView b) {
  return Generate(std::max(a.size(), b.size()), [&](size_t i) { return At(a, i) + At(b, i); });
}

Samples Interleaved(SampleView left, SampleView right) {
  return Generate(2 * std::max(left.size(), right.size()),
                  [&](size_t i) { return At(i % 2 == 0 ? left : right, i / 2); });
}

Samples ChannelOf(SampleView stereo, int channel) {
  // An odd last sample is dropped, as it has no partner.
  return Generate(stereo.size() / 2, [&](size_t i) { return stereo[2 * i + channel]; });
}

Samples Resampled(SampleView signal, double fromHz, double toHz) {
  if (fromHz == toHz) return {signal.begin(), signal.end()};

  static const SincKernel kernel;
  // Below 1 when the rate goes down: the kernel widens to filter out what the new rate cannot
  // carry. From 16000 to 8000 Hz it is 0.5, and reach is 32 input samples on each side.
  const double cutoff = std::min(1.0, toHz / fromHz);
  const double reach = SincKernel::kZeroCrossings / cutoff;
  const auto size = static_cast<double>(signal.size());
  return Generate(static_cast<size_t>(size * toHz / fromHz), [&](double i) {
    // The position of output sample i on the input's time scale, which need not be whole; centring
    // the kernel there avoids delay.
    const double centre = i * fromHz / toHz;
    const auto end = static_cast<int>(std::min(size, centre + reach + 1));
    double sum = 0;
    for (auto k = static_cast<int>(std::max(0.0, centre - reach)); k < end; ++k) {
      sum += signal[k] * kernel((k - centre) * cutoff);
    }
    // A kernel widened by 1 / cutoff adds up to that much more, so this restores the gain.
    return sum * cutoff;
  });
}

}  // namespace kavrel::test
