/*
 * Runs noise through the fixed-point filters and compares every output with the same recursion in
 * doubles. Coefficients are in Q12, where 4096 stands for one. The filters read samples in front
 * of the pointer they are given, so input starts with kHistory samples that have no output of
 * their own.
 */
#include "signal_processing/filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "support/signals.h"

namespace kavrel::test {
namespace {

// A sharp resonance, with gain enough to overload on loud input.
constexpr int16_t kResonator[] = {4096, -7500, 3900};
// Three coefficients reach back two samples.
constexpr int kHistory = 2;
constexpr int kLength = 400;

// Halves round up for both signs: 6144 is 1.5 and becomes 2, while -6144 is -1.5 and becomes -1.
int16_t RoundedQ12(double sum) { return ToSample(std::floor(sum / 4096 + 0.5)); }

TEST(Filters, FirAndAllPoleFiltersRoundSaturateAndReadTheirHistory) {
  for (const double rms : {300, 20000}) {
    const Samples in = WhiteNoise(1, kHistory + kLength, rms);
    Samples fir(kLength);
    Samples allPole = in;
    KavrelSpl_FilterMaQ12(&in[kHistory], fir.data(), kResonator, 3, kLength);
    // Runs in place, so the samples before the pointer serve as past outputs, and each result
    // feeds the next ones. The check below therefore uses the rounded outputs, not exact ones.
    KavrelSpl_FilterArQ12(&allPole[kHistory], &allPole[kHistory], kResonator, 3, kLength);
    for (size_t n = kHistory; n < in.size(); ++n) {
      ASSERT_EQ(fir[n - kHistory],
                RoundedQ12(4096.0 * in[n] - 7500.0 * in[n - 1] + 3900.0 * in[n - 2]));
      ASSERT_EQ(allPole[n],
                RoundedQ12(4096.0 * in[n] + 7500.0 * allPole[n - 1] - 3900.0 * allPole[n - 2]));
    }
  }
}

TEST(Filters, DecimationKeepsEveryNthFirOutputAndRefusesShortInput) {
  const Samples in = WhiteNoise(2, kHistory + 160, 15000);
  Samples full(160);
  KavrelSpl_FilterMaQ12(&in[kHistory], full.data(), kResonator, 3, 160);

  // Filled with ones to show that the refused call writes nothing.
  Samples out(80, 1);
  // With factor 2 and delay 1, output 79 falls on input 1 + 79 * 2 = 159. That takes 160 samples,
  // one more than given here.
  EXPECT_EQ(KavrelSpl_DownsampleFir(&in[kHistory], 159, out.data(), 80, kResonator, 3, 2, 1), -1);
  EXPECT_EQ(out, Samples(80, 1));
  EXPECT_EQ(KavrelSpl_DownsampleFir(&in[kHistory], 160, out.data(), 80, kResonator, 3, 2, 1), 0);
  EXPECT_EQ(out, ChannelOf(full, 1));
}

TEST(Filters, TheExtendedFilterFollowsDoublesOnQuietInputInBlocksOfAnySize) {
  const Samples in = WhiteNoise(3, kLength, 2);
  // Blocks shorter than the filter's memory, and states longer than it, must give the same output
  // as one call. Each block size divides 400, so nothing is left over.
  for (const auto& [block, stateLength] : {std::pair{kLength, 2}, {1, 2}, {2, 5}, {8, 5}}) {
    Samples stateHigh(stateLength), stateLow(stateLength), high(kLength), low(kLength);
    for (int n = 0; n < kLength; n += block) {
      ASSERT_EQ(KavrelSpl_FilterAr(kResonator, 3, &in[n], block, stateHigh.data(), stateLength,
                                   stateLow.data(), &high[n], &low[n]),
                block);
    }
    double y1 = 0;
    double y2 = 0;
    for (int n = 0; n < kLength; ++n) {
      // The new output is computed from both old values first; then exchange hands the old y1 to
      // y2.
      y2 = std::exchange(y1, in[n] + (7500 * y1 - 3900 * y2) / 4096);
      ASSERT_NEAR(high[n] + low[n] / 4096.0, y1, 0.01) << n << " in blocks of " << block;
      // The high part is the nearest whole number, and the low part adds the signed rest in units
      // of 1/4096.
      ASSERT_NEAR(high[n], y1, 0.51);
    }
  }
}

}  // namespace
}  // namespace kavrel::test
