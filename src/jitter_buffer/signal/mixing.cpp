/*
 * Fixed-point arithmetic on spans of samples, on which the fades, gains and comparisons of the
 * signal code rest. Energies are summed in 64 bits, and the functions that compare loudness share
 * one square root that holds its precision for small and large values. Nothing is kept between
 * calls, so a ramp hands its gain back to the caller.
 */
#include "jitter_buffer/signal/mixing.h"

#include <algorithm>
#include <bit>

#include "signal_processing/arithmetic.h"

namespace kavrel::tesva {
namespace {

constexpr int kUnityQ15 = 1 << 15;
constexpr int kUnityQ20 = 1 << 20;

constexpr int64_t ShiftLeft(int64_t value, int shift) {
  return shift >= 0 ? value << shift : value >> -shift;
}

}  // namespace

int64_t Dot(ConstSamples a, ConstSamples b) {
  int64_t sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += int32_t{a[i]} * b[i];
  return sum;
}

int64_t SqrtQ8(int64_t value) {
  if (value <= 0) return 0;
  // An even shift brings the value to 30 or 31 bits, and half of it is undone after the root. For
  // 1 the half shift is -15, the root of 2^30 is 32768, and shifting that by -15 + 8 gives 256,
  // which is 1 in Q8.
  const int halfShift = (static_cast<int>(std::bit_width(static_cast<uint64_t>(value))) - 30) >> 1;
  const auto normalised = static_cast<int32_t>(ShiftLeft(value, -2 * halfShift));
  return ShiftLeft(KavrelSpl_SqrtFloor(normalised), halfShift + 8);
}

int SimilarityQ14(ConstSamples a, ConstSamples b) {
  const int64_t product = Dot(a, b);
  if (product <= 0) return 0;
  // A positive product means that neither energy is 0, so both divisions are defined. Roots
  // rounded down can push the quotient past 1, hence the cap.
  const int64_t similarity = ((product << 22) / SqrtQ8(Energy(a)) << 8) / SqrtQ8(Energy(b));
  return static_cast<int>(std::min<int64_t>(similarity, kUnityQ14));
}

int AttenuationQ14(int64_t from, int64_t to) {
  return from <= to ? kUnityQ14 : static_cast<int>((SqrtQ8(to) << 14) / SqrtQ8(from));
}

void Scale(Samples signal, int gainQ14) {
  for (int16_t& sample : signal)
    sample = SaturateTo<int16_t>(RoundingShiftRight(sample * gainQ14, 14));
}

int Ramp(Samples signal, int gainQ14, int slopeQ20) {
  int gainQ20 = gainQ14 << 6;
  for (int16_t& sample : signal) {
    sample = static_cast<int16_t>(RoundingShiftRight(sample * (gainQ20 >> 6), 14));
    gainQ20 = std::clamp(gainQ20 + slopeQ20, 0, kUnityQ20);
  }
  return gainQ20 >> 6;
}

void CrossFade(ConstSamples from, ConstSamples to, Samples out, int stepQ15) {
  int weightQ15 = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    weightQ15 = std::min(weightQ15 + stepQ15, kUnityQ15);
    const int mixQ15 = from[i] * (kUnityQ15 - weightQ15) + to[i] * weightQ15;
    out[i] = static_cast<int16_t>(RoundingShiftRight(mixQ15, 15));
  }
}

void CrossFade(ConstSamples from, ConstSamples to, Samples out) {
  const int steps = static_cast<int>(out.size()) + 1;
  CrossFade(from, to, out, (kUnityQ15 + steps / 2) / steps);
}

void Tile(ConstSamples period, Samples out) {
  // `period` must not be empty: the loop ends only because each pass consumes some of `out`.
  while (!out.empty()) {
    const size_t count = std::min(period.size(), out.size());
    std::copy_n(period.begin(), count, out.begin());
    out = out.subspan(count);
  }
}

}  // namespace kavrel::tesva
