#include "signal_processing/arithmetic.h"

#include <cstdlib>

namespace kavrel {
namespace {

constexpr int32_t kHalfOfHighHalf = 0x8000;
constexpr int32_t kSqrt2Q15 = 46340;

// The product of two Q15 values in Q31.
constexpr int64_t MultiplyQ15(int64_t a, int64_t b) { return 2 * a * b; }

// 1 / den in Q29: a 16-bit estimate r, refined by one Newton step to r * (2 - den * r).
HiLow Reciprocal(HiLow den) {
  const int64_t estimateQ14 = WrapTo<int16_t>(KavrelSpl_DivInt32ByInt16(0x1FFFFFFF, den.hi));
  const HiLow correctionQ30 = HiLow::Split(WrapTo<int32_t>(INT32_MAX - 2 * (den.hi * estimateQ14) -
                                                           2 * ((den.low * estimateQ14) >> 15)));
  return HiLow::Split(WrapTo<int32_t>((((correctionQ30.low * estimateQ14) >> 14) & ~1) +
                                      2 * estimateQ14 * correctionQ30.hi));
}

}  // namespace

int32_t KavrelSpl_DivQ31(int32_t num, int32_t den) {
  if (num == 0) return 0;
  const int64_t dividend = std::abs(int64_t{num});
  const int64_t divisor = std::abs(int64_t{den});
  const int32_t quotient =
      dividend < divisor ? WrapTo<int32_t>((dividend << 31) / divisor) : INT32_MAX;
  return (num < 0) != (den < 0) ? -quotient : quotient;
}

int32_t KavrelSpl_DivByHiLow(int32_t num, int16_t denHi, int16_t denLow) {
  const HiLow r = Reciprocal({denHi, denLow});
  const HiLow n = HiLow::Split(num);
  return WrapTo<int32_t>((((r.low * n.hi) >> 12) & ~7) + (((n.low * r.hi) >> 12) & ~7) +
                         int64_t{8} * n.hi * r.hi);
}

int32_t KavrelSpl_Sqrt(int32_t value) {
  if (value == 0) return 0;
  const int shift = KavrelSpl_NormInt32(value);
  const int32_t rounded = KavrelSpl_AddSatInt32(WrapShiftLeft32(value, shift), kHalfOfHighHalf);
  int32_t root = KavrelSpl_SqrtApprox(WrapAbs32(rounded & ~0xFFFF)) >> 16;
  // The root of 2^(31 - shift) is a whole power of two only for an odd shift.
  if (shift % 2 == 0) root = ((root * kSqrt2Q15 + kHalfOfHighHalf) >> 15) & ~1;
  return (root & 0xFFFF) >> (shift / 2);
}

// The Taylor series of sqrt(1 + 2h): 1 + h - h^2/2 + h^3/2 - 5h^4/8 + 7h^5/8.
int32_t KavrelSpl_SqrtApprox(int32_t valueQ31) {
  constexpr int64_t kHalfQ31 = 0x40000000;
  constexpr int64_t kFiveEighthsQ16 = 40960;
  constexpr int64_t kSevenEighthsQ16 = 57344;

  const int64_t h = ((valueQ31 >> 1) - kHalfQ31) >> 16;
  const int64_t h2 = MultiplyQ15(h, h);
  const int64_t h3 = MultiplyQ15(h, h2 >> 16);
  const int64_t h4 = MultiplyQ15(h2 >> 16, h2 >> 16);
  const int64_t h5 = MultiplyQ15(h, h4 >> 16);
  const int64_t onePlusH = (valueQ31 >> 1) + kHalfQ31;
  return WrapTo<int32_t>(onePlusH - h2 / 2 + h3 / 2 - kFiveEighthsQ16 * (h4 >> 16) +
                         kSevenEighthsQ16 * (h5 >> 16) + kHalfOfHighHalf);
}

int32_t KavrelSpl_SqrtFloor(int32_t value) {
  int32_t root = 0;
  for (int bit = 15; bit >= 0; --bit) {
    // What the square grows by when this bit joins the root.
    const int64_t growth = int64_t{2 * root + (1 << bit)} << bit;
    if (value >= growth) {
      value -= static_cast<int32_t>(growth);
      root |= 1 << bit;
    }
  }
  return root;
}

}  // namespace kavrel
