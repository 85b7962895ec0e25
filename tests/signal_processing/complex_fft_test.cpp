/*
 * Compares the fixed-point transforms with a DFT computed in doubles from the same input. Samples
 * hold real and imaginary parts in turn, so an order of n means 2^n points and twice as many
 * values. The transforms work in place and expect bit-reversed input, so each test keeps the
 * natural order in a copy for the reference.
 */
#include "signal_processing/complex_fft.h"

#include <gtest/gtest.h>

#include <complex>
#include <numbers>

#include "support/signals.h"

namespace kavrel::test {
namespace {

// The largest distance of `actual` from the DFT of `input` times `gain`.
double ErrorAgainstDft(const Samples& input, const Samples& actual, int sign, double gain) {
  const size_t points = input.size() / 2;
  double worst = 0;
  for (size_t k = 0; k < points; ++k) {
    const auto rotation = std::polar(1.0, sign * 2 * std::numbers::pi * k / points);
    std::complex<double> sum;
    // Evaluates the sum as a polynomial in the rotation, from the last point down, which needs no
    // powers: two points give x1 * r + x0.
    for (size_t n = points; n-- > 0;) {
      sum = sum * rotation + std::complex<double>(input[2 * n], input[2 * n + 1]);
    }
    worst = std::max(worst,
                     std::abs(sum * gain - std::complex<double>(actual[2 * k], actual[2 * k + 1])));
  }
  return worst;
}

TEST(ComplexFft, ForwardIsTheDftOverItsLength) {
  for (const int order : {0, 1, 4, 7, 10}) {
    for (const int mode : {0, 1}) {
      const Samples input = WhiteNoise(order, 2 << order, 6000);
      Samples data = input;
      KavrelSpl_ComplexBitReverse(data.data(), order);
      ASSERT_EQ(KavrelSpl_ComplexFft(data.data(), order, mode), 0);
      // The forward transform halves at each stage, so order 7 divides by 128 in all. Mode 1 is
      // held to a much tighter bound than mode 0.
      EXPECT_LT(ErrorAgainstDft(input, data, -1, std::ldexp(1, -order)), mode == 0 ? 8 : 2.5)
          << "order " << order << ", mode " << mode;
    }
  }
}

TEST(ComplexFft, InverseScalesOnlyAsMuchAsItMust) {
  struct Case {
    Samples input;
    int lowestShift;
    int highestShift;
  };
  // Quiet input needs no shift. The constant input adds up to 128 * -32768 = -2^22 in the first
  // bin, which is 7 bits beyond the input, and 8 shifts are expected.
  const Case cases[] = {{WhiteNoise(1, 256, 100), 0, 0},
                        {WhiteNoise(2, 256, 30000), 4, 7},
                        {Samples(256, -32768), 8, 8}};
  for (const Case& c : cases) {
    for (const int mode : {0, 1}) {
      Samples data = c.input;
      KavrelSpl_ComplexBitReverse(data.data(), 7);
      // The inverse returns how many halvings it made, and the reference is scaled by the same
      // number.
      const int shift = KavrelSpl_ComplexIfft(data.data(), 7, mode);
      EXPECT_GE(shift, c.lowestShift);
      EXPECT_LE(shift, c.highestShift);
      // Truncation errors add up, to at most one unit for each of the 128 points.
      EXPECT_LT(ErrorAgainstDft(c.input, data, 1, std::ldexp(1, -shift)), mode == 0 ? 128 : 15);
    }
  }
}

TEST(ComplexFft, RefusesMoreThan1024Points) {
  // Order 11 means 2048 points, for which the buffer is large enough, so the refusal rests on the
  // order alone. The data must stay as it was.
  const Samples input = WhiteNoise(1, 4096, 1000);
  Samples data = input;
  EXPECT_EQ(KavrelSpl_ComplexFft(data.data(), 11, 1), -1);
  EXPECT_EQ(KavrelSpl_ComplexIfft(data.data(), 11, 1), -1);
  EXPECT_EQ(data, input);
}

}  // namespace
}  // namespace kavrel::test
