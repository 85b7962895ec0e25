/*
 * Checks the fixed-point helpers against wider integers or doubles, which hold the true result
 * without overflow. Operands supplies the input for the norms, fractional division and square
 * roots; the saturating sums and plain divisions use hand-picked values at the edges. Zero is
 * handled apart where a formula has no answer for it.
 */
#include "signal_processing/arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/signals.h"

namespace kavrel::test {
namespace {

// The ends of the range, and random values of every size and both signs.
std::vector<int32_t> Operands(int count) {
  // The shift keeps the sign and grows with i, so sizes run from 32 bits down to 0 or -1. Zero can
  // therefore turn up again among the random values.
  std::vector<int32_t> values = {0, 1, -1, 2, 32767, -32768, 65536, INT32_MAX, INT32_MIN};
  Random random(1);
  for (int i = 0; i < count; ++i) values.push_back(WrapTo<int32_t>(random.Next()) >> (i % 32));
  return values;
}

TEST(Arithmetic, NormsAreTheLargestShiftThatLosesNothing) {
  for (const int32_t x : Operands(2000)) {
    if (x == 0) continue;
    // Done in 64 bits, so a norm that is too large shows instead of wrapping. For 1 the norm is
    // 30: 2^30 fits, 2^31 does not. For -1 it is 31, as -2^31 still fits.
    const int64_t normalised = int64_t{x} << KavrelSpl_NormInt32(x);
    EXPECT_TRUE(std::in_range<int32_t>(normalised) && !std::in_range<int32_t>(2 * normalised)) << x;
    const auto bits = static_cast<uint32_t>(x);
    EXPECT_EQ((uint64_t{bits} << KavrelSpl_NormUint32(bits)) >> 31, 1U) << x;
    // A length of n puts the top bit at n - 1: 5 has length 3, and 5 >> 2 is 1.
    EXPECT_EQ(bits >> (KavrelSpl_BitLength(bits) - 1), 1U) << x;
    if (std::in_range<int16_t>(x)) {
      const int32_t narrow = x << KavrelSpl_NormInt16(static_cast<int16_t>(x));
      EXPECT_TRUE(std::in_range<int16_t>(narrow) && !std::in_range<int16_t>(2 * narrow)) << x;
    }
  }
  EXPECT_EQ(KavrelSpl_NormInt32(0), 0);
  EXPECT_EQ(KavrelSpl_NormInt16(0), 0);
  EXPECT_EQ(KavrelSpl_NormUint32(0), 0);
  EXPECT_EQ(KavrelSpl_BitLength(0), 0);
}

TEST(Arithmetic, SaturatingSumsClampTheTrueResult) {
  EXPECT_EQ(KavrelSpl_SubSatInt32(0, INT32_MIN), INT32_MAX);
  EXPECT_EQ(KavrelSpl_SubSatInt32(-2, INT32_MAX), INT32_MIN);
  // The true result is exactly INT32_MAX, so this must come out right without clamping, unlike the
  // two above, which miss the range by one.
  EXPECT_EQ(KavrelSpl_SubSatInt32(-1, INT32_MIN), INT32_MAX);
  EXPECT_EQ(KavrelSpl_AddSatInt32(INT32_MIN, INT32_MIN), INT32_MIN);
  EXPECT_EQ(KavrelSpl_AddSatInt32(INT32_MAX, 1), INT32_MAX);
  EXPECT_EQ(KavrelSpl_AddSatInt32(INT32_MAX, INT32_MIN), -1);
  EXPECT_EQ(KavrelSpl_AddSatInt16(30000, 30000), 32767);
  EXPECT_EQ(KavrelSpl_AddSatInt16(-30000, -30000), -32768);
}

TEST(Arithmetic, DivisionTruncatesAndNeverTraps) {
  // Volatile, so that the processor divides and not the compiler.
  volatile int16_t zero = 0;
  volatile int16_t minusOne = -1;
  EXPECT_EQ(KavrelSpl_DivInt32ByInt16(-7, 2), -3);
  EXPECT_EQ(KavrelSpl_DivInt32ByInt16(-7, zero), INT32_MAX);
  // The quotient 2^31 does not fit, and a plain division would trap on some processors.
  EXPECT_EQ(KavrelSpl_DivInt32ByInt16(INT32_MIN, minusOne), INT32_MAX);
  EXPECT_EQ(KavrelSpl_DivInt32ByInt16ToInt16(-7, zero), INT16_MAX);
  EXPECT_EQ(KavrelSpl_DivInt32ByInt16ToInt16(INT32_MIN, minusOne), INT16_MAX);
  // The quotient 65537 is cut to its low 16 bits and not clamped; INT16_MAX is kept for the two
  // cases above.
  EXPECT_EQ(KavrelSpl_DivInt32ByInt16ToInt16(2 * 65537, 2), 1);
  EXPECT_EQ(KavrelSpl_DivUint32ByUint16(0xFFFFFFFE, 0xFFFF), 0x10000U);
  EXPECT_EQ(KavrelSpl_DivUint32ByUint16(7, 0), UINT32_MAX);
}

TEST(Arithmetic, FractionalDivisionAgreesWithDoubles) {
  const std::vector<int32_t> operands = Operands(200);
  for (const int32_t num : operands) {
    for (const int32_t den : operands) {
      // A zero denominator gives an infinity, which the clamp turns into the expected limit. Zero
      // over zero would be NaN, hence the case for num == 0.
      const double exact = num == 0 ? 0 : std::ldexp(num, 31) / den;
      ASSERT_NEAR(KavrelSpl_DivQ31(num, den), std::clamp<double>(exact, -INT32_MAX, INT32_MAX), 1)
          << num << " / " << den;
      // This division is tried with denominators from 2^30 up, and with quotients clear of the
      // limits.
      if (den >= 1 << 30 && std::abs(exact) < 0.999 * INT32_MAX) {
        const HiLow halves = HiLow::Split(den);
        ASSERT_NEAR(KavrelSpl_DivByHiLow(num, halves.hi, halves.low), exact, 64)
            << num << " / " << den;
      }
    }
  }
}

TEST(Arithmetic, SquareRootsAgreeWithDoubles) {
  for (const int32_t x : Operands(20000)) {
    if (x < 0) continue;
    const double exact = std::sqrt(x);
    ASSERT_EQ(KavrelSpl_SqrtFloor(x), static_cast<int32_t>(exact)) << x;
    ASSERT_NEAR(KavrelSpl_Sqrt(x), exact, 1 + exact / 1000) << x;
  }
  EXPECT_EQ(KavrelSpl_Sqrt(0), 0);
  EXPECT_EQ(KavrelSpl_Sqrt(65536), 256);
  // 46340 is the largest number whose square fits in 32 bits, and one less than that square must
  // already round down.
  EXPECT_EQ(KavrelSpl_SqrtFloor(46340 * 46340 - 1), 46339);
}

}  // namespace
}  // namespace kavrel::test
