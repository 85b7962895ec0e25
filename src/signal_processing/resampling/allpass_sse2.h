// The pieces of the Q14 all-pass sections in 32-bit SSE2 lanes, for the stages that run in 32 bits
// while no value inside them exceeds full scale.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "signal_processing/resampling/converter_stages.h"

namespace kavrel::allpass_sse2 {

// Lanes hold Q15 values plus this offset, which an all-pass section passes on unchanged. A value
// is then within full scale exactly when its sign bit is clear, and the difference of two such
// values cannot overflow.
inline constexpr int32_t kFullScaleQ15 = 1 << 30;

constexpr bool IsWithinFullScale(SampleQ15 value) {
  return value >= -kFullScaleQ15 && value < kFullScaleQ15;
}

// A coefficient per lane, in both of the lane's halves.
[[gnu::always_inline]] inline __m128i LaneCoefficients(int16_t c0, int16_t c1, int16_t c2,
                                                       int16_t c3) {
  return _mm_setr_epi16(c0, c0, c1, c1, c2, c2, c3, c3);
}

// base + values * coefficients. SSE2 has no 32-bit product, so it is put together from 16-bit ones.
[[gnu::always_inline]] inline __m128i MultiplyAdd(__m128i base, __m128i values,
                                                  __m128i coefficients) {
  const __m128i low = _mm_add_epi32(base, _mm_mullo_epi16(values, coefficients));
  // Only the upper halves are added to, so a 16-bit sum does; unlike a 32-bit one, the compiler
  // cannot reorder it into a longer feedback loop.
  return _mm_add_epi16(low, _mm_slli_epi32(_mm_mulhi_epu16(values, coefficients), 16));
}

[[gnu::always_inline]] inline __m128i ShiftTowardZero(__m128i values) {
  return _mm_sub_epi32(_mm_srai_epi32(values, kBranchCoefficientBits), _mm_srai_epi32(values, 31));
}

// Either shift, chosen per lane: the shift adds one to the truncated quotient where the lane's bit
// of `roundingBits` is set in the value, bit 13 for rounding and the sign bit for toward zero.
[[gnu::always_inline]] inline __m128i ShiftPerLane(__m128i values, __m128i roundingBits) {
  const __m128i carries = _mm_cmpeq_epi32(_mm_and_si128(values, roundingBits), roundingBits);
  return _mm_sub_epi32(_mm_srai_epi32(values, kBranchCoefficientBits), carries);
}

}  // namespace kavrel::allpass_sse2
