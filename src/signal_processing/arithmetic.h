// Scalar fixed-point arithmetic: normalisation, saturating sums, division and square roots.
// Nothing here traps, whatever the operands.
#pragma once

#include <bit>
#include <cstdint>

#include "signal_processing/fixed_point.h"

namespace kavrel {

/// The number of leading zero bits; 0 for 0.
constexpr int KavrelSpl_NormUint32(uint32_t value) {
  return value == 0 ? 0 : std::countl_zero(value);
}

/// The left shift that makes bit 30 differ from the sign bit; 0 for 0 and 31 for -1.
constexpr int KavrelSpl_NormInt32(int32_t value) {
  if (value == 0) return 0;
  return std::countl_zero(static_cast<uint32_t>(value < 0 ? ~value : value)) - 1;
}

/// The left shift that makes bit 14 differ from the sign bit; 0 for 0 and 15 for -1.
constexpr int KavrelSpl_NormInt16(int16_t value) {
  return value == 0 ? 0 : KavrelSpl_NormInt32(value) - 16;
}

/// The number of bits needed to write the value; 0 for 0.
constexpr int KavrelSpl_BitLength(uint32_t value) { return 32 - std::countl_zero(value); }

constexpr int16_t KavrelSpl_AddSatInt16(int16_t a, int16_t b) { return SaturateTo<int16_t>(a + b); }

constexpr int32_t KavrelSpl_AddSatInt32(int32_t a, int32_t b) {
  return SaturateTo<int32_t>(int64_t{a} + b);
}

constexpr int32_t KavrelSpl_SubSatInt32(int32_t a, int32_t b) {
  return SaturateTo<int32_t>(int64_t{a} - b);
}

/// The three divisions truncate toward zero. A zero divisor, and -2^31 / -1, give the largest value
/// of the result type.
constexpr uint32_t KavrelSpl_DivUint32ByUint16(uint32_t num, uint16_t den) {
  return den == 0 ? UINT32_MAX : num / den;
}

constexpr int32_t KavrelSpl_DivInt32ByInt16(int32_t num, int16_t den) {
  return den == 0 || (num == INT32_MIN && den == -1) ? INT32_MAX : num / den;
}

/// Any other quotient beyond 16 bits wraps.
constexpr int16_t KavrelSpl_DivInt32ByInt16ToInt16(int32_t num, int16_t den) {
  return den == 0 || (num == INT32_MIN && den == -1) ? int16_t{INT16_MAX}
                                                     : WrapTo<int16_t>(num / den);
}

/// num / den in Q31, truncated toward zero. Its magnitude is 2^31 - 1 unless |num| < |den| or num
/// is 0.
int32_t KavrelSpl_DivQ31(int32_t num, int32_t den);

/// A 32-bit value cut so that products need only 16-bit multiplications. The lowest bit is lost.
struct HiLow {
  int16_t hi = 0;   ///< Bits 31..16.
  int16_t low = 0;  ///< Bits 15..1.

  static constexpr HiLow Split(int32_t value) {
    return {WrapTo<int16_t>(value >> 16), WrapTo<int16_t>((value & 0xFFFF) >> 1)};
  }
  constexpr int32_t Join() const { return hi * 65536 + low * 2; }
};

/// num / den in Q31, good to about 26 bits. The denominator is positive, normalised, larger than
/// |num| and given as the halves of a HiLow.
int32_t KavrelSpl_DivByHiLow(int32_t num, int16_t denHi, int16_t denLow);

/// The square root of a value >= 0, to within 0.1 % and one unit.
int32_t KavrelSpl_Sqrt(int32_t value);

/// The square root of a Q31 value in [0.5, 1), in Q31 with half a unit of the high half added.
int32_t KavrelSpl_SqrtApprox(int32_t valueQ31);

/// The exact square root, rounded down; 0 for a negative value.
int32_t KavrelSpl_SqrtFloor(int32_t value);

}  // namespace kavrel
