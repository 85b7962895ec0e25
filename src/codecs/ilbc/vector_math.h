// Arithmetic shared by the searches. They normalise their signals first, after which plain 32-bit
// sums are both precise and safe, and simple enough for the compiler to vectorise.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "signal_processing/arithmetic.h"
#include "signal_processing/table_math.h"

namespace kavrel::ilbc {

inline constexpr int32_t kUnityQ14 = 1 << 14;

/// Up to 127 products of two normalised samples fit in 31 bits.
inline constexpr int kNormalizedBits = 12;

/// A table of real numbers in fixed point.
template <int kFractionBits, size_t kSize>
constexpr std::array<int16_t, kSize> ToFixed(const double (&values)[kSize]) {
  return MakeRoundedTable<int16_t, kSize>(
      [&](double i) { return values[static_cast<size_t>(i)] * (1 << kFractionBits); });
}

/// Scales the peak of `in` to kNormalizedBits. Returns the left shift, which may be negative.
template <typename Sample>
int Normalize(const Sample* in, int length, int16_t* out) {
  int32_t peak = 0;
  for (int i = 0; i < length; ++i) peak = std::max<int32_t>(peak, std::abs(in[i]));
  const int shift = kNormalizedBits - KavrelSpl_BitLength(peak);
  const int up = std::max(shift, 0);
  const int down = std::max(-shift, 0);
  for (int i = 0; i < length; ++i) out[i] = static_cast<int16_t>((in[i] << up) >> down);
  return shift;
}

/// For normalised signals.
inline int32_t Dot(const int16_t* a, const int16_t* b, int length) {
  int32_t sum = 0;
  for (int i = 0; i < length; ++i) sum += a[i] * b[i];
  return sum;
}

/// An FIR filter whose length is known at compile time, so that it runs on many outputs at once.
/// `in` holds kTaps - 1 samples of history and then `length` more.
template <size_t kTaps>
void FilterBlock(const std::array<int16_t, kTaps>& tapsQ12, const int16_t* in, int length,
                 int16_t* __restrict out) {
  for (int i = 0; i < length; ++i) {
    int32_t sum = 0;
#pragma GCC unroll 8
    for (size_t j = 0; j < kTaps; ++j) sum += tapsQ12[j] * in[i + kTaps - 1 - j];
    out[i] = static_cast<int16_t>(std::clamp(RoundingShiftRight(sum, 12), INT16_MIN, INT16_MAX));
  }
}

/// Follows the largest correlation^2 / energy among candidates; the first wins a tie.
class BestMatch {
 public:
  /// Whether this candidate is the best so far.
  bool Offer(int32_t correlation, int32_t energy) {
    const int64_t square = int64_t{correlation} * correlation;
    if (energy == 0 || square < (_measure + 1) * energy) return false;
    _measure = square / energy;
    return true;
  }

  /// How much of the target's energy the best candidate explains.
  int64_t Measure() const { return _measure; }

 private:
  int64_t _measure = 0;
};

/// The index of the entry of an ascending table that is nearest to `value`.
inline uint8_t NearestIndex(std::span<const int16_t> table, int32_t value) {
  uint8_t index = 0;
  while (index + 1u < table.size() && value > (table[index] + table[index + 1]) / 2) ++index;
  return index;
}

/// Drops the oldest `count` elements of `history` and returns the room this leaves at its end.
template <typename T>
std::span<T> MakeRoom(std::span<T> history, size_t count) {
  std::copy(history.begin() + count, history.end(), history.begin());
  return history.last(count);
}

}  // namespace kavrel::ilbc
