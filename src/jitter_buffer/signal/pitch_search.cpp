/*
 * Finds pitch lags and match offsets in two stages. Signals are low-pass filtered and thinned to 4
 * kHz, a pattern is correlated with them at many offsets, and peaks are taken from the result one
 * at a time, with a parabola placing each between the coarse steps. A separate search compares a
 * signal with its own past sample by sample, for an exact lag.
 */
#include "jitter_buffer/signal/pitch_search.h"

#include <algorithm>
#include <cstdlib>

#include "signal_processing/correlation.h"
#include "signal_processing/filters.h"

namespace kavrel::tesva {
namespace {

// The taps of each filter add up to about 4096, so the level is kept.
constexpr int16_t kLowPass8kHzQ12[] = {1229, 1638, 1229};
constexpr int16_t kLowPass16kHzQ12[] = {614, 819, 1229, 819, 614};
constexpr int16_t kLowPass32kHzQ12[] = {584, 512, 625, 667, 625, 512, 584};

constexpr int kPeakRadius = 2;

ConstSamples LowPassTaps(SampleRate rate) {
  if (rate.Mult() == 1) return kLowPass8kHzQ12;
  return rate.Mult() == 2 ? ConstSamples(kLowPass16kHzQ12) : ConstSamples(kLowPass32kHzQ12);
}

int SquareShift(ConstSamples signal, int terms) {
  return KavrelSpl_ScalingForSquare(signal.data(), static_cast<int>(signal.size()), terms);
}

// The vertex of the parabola through three values, of which the middle one is the highest, on a
// grid of `steps` to the unit.
Peak Vertex(int64_t before, int64_t at, int64_t after, int steps) {
  // As the middle value is the highest, this is never negative, and 0 means that all three are
  // equal. For 60, 100, 90 and 2 steps it is 50 and the slope 30: the distance is (60 + 50) / 100
  // = 1 step, the rise (60 - 50) / 8 = 1, the height 101.
  const int64_t curvature = 2 * at - before - after;
  if (curvature == 0) return {0, at};
  const int64_t slope = after - before;
  const int64_t distance = (std::abs(slope) * steps + curvature) / (2 * curvature);
  const int64_t rise = (std::abs(slope) * steps - curvature * distance) * distance;
  return {static_cast<int>(slope < 0 ? -distance : distance), at + rise / (2 * steps * steps)};
}

}  // namespace

int DownsamplerInputLength(int count, SampleRate rate) {
  // The last output needs a full set of taps: 60 samples at 16 kHz take 59 * 4 + 5 = 241.
  return (count - 1) * Decimation(rate) + static_cast<int>(LowPassTaps(rate).size());
}

void DownsampleTo4kHz(ConstSamples in, Samples out, SampleRate rate) {
  std::ranges::fill(out, 0);
  const ConstSamples taps = LowPassTaps(rate);
  // The sizes are unsigned, so the subtraction below would wrap for a shorter input.
  if (in.size() < taps.size()) return;

  const size_t count = std::min(out.size(), (in.size() - taps.size()) / Decimation(rate) + 1);
  const auto tapCount = static_cast<int>(taps.size());
  // The count above fits the input, so this works.
  static_cast<void>(KavrelSpl_DownsampleFir(in.data(), static_cast<int>(in.size()), out.data(),
                                            static_cast<int>(count), taps.data(), tapCount,
                                            Decimation(rate), tapCount - 1));
}

void Correlate(ConstSamples pattern, ConstSamples signal, int start, int step,
               std::span<int32_t> out) {
  const auto length = static_cast<int>(pattern.size());
  // The shift that keeps the louder signal's squares from overflowing also covers the mixed
  // products, which cannot exceed them.
  const int shift = std::max(SquareShift(pattern, length), SquareShift(signal, length));
  KavrelSpl_CrossCorrelation(out.data(), pattern.data(), &signal[start], length,
                             static_cast<int>(out.size()), shift, step);
}

Peak TakePeak(std::span<int32_t> correlation, SampleRate rate) {
  const int last = static_cast<int>(correlation.size()) - 1;
  const auto index = static_cast<int>(std::ranges::max_element(correlation) - correlation.begin());

  Peak peak{0, correlation[index]};
  if (index > 0 && index < last) {
    peak = Vertex(correlation[index - 1], peak.height, correlation[index + 1], Decimation(rate));
  } else if (index > 0) {
    // The last value has no right neighbour for a parabola, so the peak is put halfway back to the
    // one before, at their mean height. A peak on the first value stays where it is.
    peak = {-Decimation(rate) / 2, (peak.height + correlation[index - 1]) / 2};
  }
  peak.offset += index * Decimation(rate);

  // Two values on each side go too, or the flank of this peak would be the next one found.
  std::fill(correlation.begin() + std::max(index - kPeakRadius, 0),
            correlation.begin() + std::min(index + kPeakRadius, last) + 1, 0);
  return peak;
}

Distortion MinDistortion(ConstSamples signal, int length, int minLag, int maxLag) {
  const ConstSamples recent = signal.last(length);
  Distortion best{minLag, INT32_MAX};
  for (int lag = minLag; lag <= maxLag; ++lag) {
    // `signal` must hold at least `length + maxLag` samples.
    const ConstSamples earlier = signal.last(length + lag);
    int32_t sum = 0;
    for (int i = 0; i < length; ++i) sum += std::abs(recent[i] - earlier[i]);
    // The strict comparison lets the shortest of equally good lags win.
    if (sum < best.sum) best = {lag, sum};
  }
  return best;
}

}  // namespace kavrel::tesva
