// Test signals. The same arguments give the same samples in every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kavrel::test {

using Samples = std::vector<int16_t>;
using SampleView = std::span<const int16_t>;
using Bytes = std::vector<uint8_t>;

/// A seeded generator whose values do not depend on the standard library.
class Random {
 public:
  explicit Random(uint64_t seed) : _state(seed) {}

  uint32_t Next();
  int Between(int low, int high);  ///< Both ends included.
  double Uniform();                ///< 0 up to 1.
  double Gaussian();               ///< Deviation 1.
  bool Chance(double probability) { return Uniform() < probability; }
  Bytes NextBytes(size_t count);

 private:
  uint64_t _state;
};

/// Rounds and saturates.
int16_t ToSample(double value);

Samples Tone(double toneHz, int rateHz, size_t count, double amplitude);
Samples Sweep(double fromHz, double toHz, int rateHz, size_t count, double amplitude);
Samples FullScaleSquare(double toneHz, int rateHz, size_t count);
Samples WhiteNoise(uint64_t seed, size_t count, double rms);

Samples Scaled(SampleView signal, double gainDb);
Samples Delayed(SampleView signal, size_t delay);  ///< Keeps the length.
Samples Mixed(SampleView a, SampleView b);         ///< As long as the longer one.
Samples Interleaved(SampleView left, SampleView right);
Samples ChannelOf(SampleView stereo, int channel);  ///< 0 is left.

/// Windowed-sinc conversion in double precision, without delay. Rates need not be whole numbers, so
/// this also models a drifting clock.
Samples Resampled(SampleView signal, double fromHz, double toHz);

}  // namespace kavrel::test
