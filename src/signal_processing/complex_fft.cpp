/*
 * Runs a fixed-point FFT in place, with one stage loop for both directions. The caller first
 * reorders the data with KavrelSpl_ComplexBitReverse; Transform then joins blocks of doubling span
 * until one block covers all points. The forward direction halves in every stage, while the
 * inverse measures the peak before each stage and adds up the shifts it chose. One sine table
 * serves all sizes.
 */
#include "signal_processing/complex_fft.h"

#include <cstddef>
#include <utility>

#include "signal_processing/fixed_point.h"
#include "signal_processing/table_math.h"
#include "signal_processing/vector_search.h"

namespace kavrel {
namespace {

constexpr size_t kFullTurn = size_t{1} << kMaxFftOrder;
constexpr auto kSineQ15 = MakeRoundedTable<int16_t, kFullTurn>(
    [](double i) { return 32767 * SineOfTurns(i / kFullTurn); });

// A butterfly can grow a component by 1 + sqrt(2); from these peaks on it needs one or two shifts.
constexpr int kPeakNeedingOneShift = 13574;
constexpr int kPeakNeedingTwoShifts = 27147;

// The sign of the twiddle factors' exponent.
enum Direction { kForward = -1, kInverse = 1 };

// One component of a butterfly: upper + twiddled and upper - twiddled, both shifted right.
template <bool Accurate>
void Combine(int16_t& upper, int16_t& partner, int32_t twiddledQ15, int shift) {
  // The accurate form works with 14 extra bits and adds half of the final divisor: for a shift of
  // 1 that is 1 << 14, before dividing by 1 << 15.
  constexpr int kExtraBits = Accurate ? 14 : 0;
  const int32_t twiddled = Accurate ? (twiddledQ15 + 1) >> 1 : twiddledQ15 >> 15;
  const int32_t base = upper * (1 << kExtraBits) + (Accurate ? 1 << (kExtraBits + shift - 1) : 0);
  partner = WrapTo<int16_t>((base - twiddled) >> (kExtraBits + shift));
  upper = WrapTo<int16_t>((base + twiddled) >> (kExtraBits + shift));
}

template <bool Accurate>
void RunButterflies(int16_t* data, size_t points, size_t span, Direction direction, int shift) {
  // For a span of 4 the step is 128 entries, an eighth of a turn. The cosine is read a quarter
  // turn further on in the same table.
  const size_t angleStep = kFullTurn / 2 / span;
  for (size_t j = 0; j < span; ++j) {
    const int32_t wr = kSineQ15[j * angleStep + kFullTurn / 4];
    const int32_t wi = direction * kSineQ15[j * angleStep];
    for (size_t i = j; i < points; i += 2 * span) {
      int16_t* upper = data + 2 * i;
      int16_t* partner = upper + 2 * span;
      // Both products are needed before Combine overwrites partner. They fit in 32 bits, as |wr| +
      // |wi| is at most about 46341.
      const int32_t real = wr * partner[0] - wi * partner[1];
      const int32_t imaginary = wr * partner[1] + wi * partner[0];
      Combine<Accurate>(upper[0], partner[0], real, shift);
      Combine<Accurate>(upper[1], partner[1], imaginary, shift);
    }
  }
}

int ShiftAgainstOverflow(const int16_t* data, size_t points) {
  const int peak = KavrelSpl_MaxAbsInt16(data, static_cast<int>(2 * points));
  // A peak of 20000 could grow to about 48284, which one shift brings down to 24142.
  if (peak < kPeakNeedingOneShift) return 0;
  return peak < kPeakNeedingTwoShifts ? 1 : 2;
}

// Returns the total shift, or -1.
int Transform(int16_t* data, int order, int mode, Direction direction) {
  if (order < 0 || order > kMaxFftOrder) return -1;
  const auto runButterflies = mode == 0 ? RunButterflies<false> : RunButterflies<true>;
  const size_t points = size_t{1} << order;
  int totalShift = 0;
  // Order 0 has a single point, so no stage runs and the shift is 0.
  for (size_t span = 1; span < points; span *= 2) {
    const int shift = direction == kForward ? 1 : ShiftAgainstOverflow(data, points);
    runButterflies(data, points, span, direction, shift);
    totalShift += shift;
  }
  return totalShift;
}

}  // namespace

void KavrelSpl_ComplexBitReverse(int16_t* data, int order) {
  if (order <= 0) return;
  const size_t points = size_t{1} << order;
  size_t reversed = 0;
  for (size_t i = 1; i < points; ++i) {
    // Add one to `reversed`, carrying from the top bit downwards.
    size_t bit = points / 2;
    // For 8 points, 6 (110) loses its two upper bits and becomes 1 (001).
    for (; (reversed & bit) != 0; bit /= 2) reversed ^= bit;
    reversed |= bit;
    // Swaps each pair once; a second swap would undo the first.
    if (i < reversed) {
      std::swap(data[2 * i], data[2 * reversed]);
      std::swap(data[2 * i + 1], data[2 * reversed + 1]);
    }
  }
}

int KavrelSpl_ComplexFft(int16_t* data, int order, int mode) {
  return Transform(data, order, mode, kForward) < 0 ? -1 : 0;
}

int KavrelSpl_ComplexIfft(int16_t* data, int order, int mode) {
  return Transform(data, order, mode, kInverse);
}

}  // namespace kavrel
