/*
 * Builds filters whose reflection coefficients are known, and checks that the fixed-point
 * recursions find them again. KnownFilter goes from reflection coefficients to polynomial and
 * autocorrelation in doubles; the tests feed one form in and compare the result with another.
 * Reflection coefficients are in Q15, polynomials in Q12.
 */
#include "signal_processing/lpc.h"

#include <gmock/gmock.h>

#include <vector>

#include "support/signals.h"

namespace kavrel::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

// An all-pole filter with its exact polynomial and autocorrelation.
struct KnownFilter {
  // Each round adds one order. For energy 2^20 and a first k of 0.5, the next correlation is
  // -524288, the error falls to 786432 and the polynomial is {1, 0.5}. The energy must fit in 32
  // bits.
  explicit KnownFilter(const std::vector<double>& reflection, double energy) {
    std::vector<double> r = {energy};
    double error = energy;
    for (const double k : reflection) {
      const size_t order = polynomial.size();
      double next = -k * error;
      for (size_t j = 1; j < order; ++j) next -= polynomial[j] * r[order - j];
      r.push_back(next);
      // A k beyond one makes the error negative, which no real signal can give; some tests want
      // just that.
      error *= 1 - k * k;

      polynomial.push_back(0);
      // The update reads the coefficients from both ends, so it needs them as they were before.
      // The zero pushed above becomes k, since old[0] is one.
      const std::vector<double> old = polynomial;
      for (size_t j = 1; j <= order; ++j) polynomial[j] += k * old[order - j];
      reflectionQ15.push_back(ToSample(k * 32768));
    }
    correlation.assign(r.begin(), r.end());
  }

  std::vector<double> polynomial = {1};
  std::vector<int32_t> correlation;
  Samples reflectionQ15;
};

const std::vector<double> kVowel = {-0.9, 0.6, -0.3, 0.45, 0.2, -0.1, 0.3, -0.25, 0.1, 0.05};
constexpr int kOrder = 10;

TEST(Lpc, LevinsonDurbinRecoversAKnownFilter) {
  for (const double energy : {2e9, 3e7}) {
    const KnownFilter filter(kVowel, energy);
    int16_t a[kOrder + 1];
    int16_t k[kOrder];
    ASSERT_EQ(KavrelSpl_LevinsonDurbin(filter.correlation.data(), a, k, kOrder), 1);
    for (int i = 0; i < kOrder; ++i) EXPECT_NEAR(k[i], filter.reflectionQ15[i], 3) << i;
    for (int i = 0; i <= kOrder; ++i) EXPECT_NEAR(a[i], 4096 * filter.polynomial[i], 1) << i;
  }
}

TEST(Lpc, LevinsonDurbinChecksStabilityFromTheSecondCoefficient) {
  int16_t a[3];
  int16_t k[2];
  // The first coefficient may come this close to -1 and the filter still counts as stable. The
  // same value in second place, below, does not.
  EXPECT_EQ(KavrelSpl_LevinsonDurbin(KnownFilter({-0.9999, 0.1}, 2e9).correlation.data(), a, k, 2),
            1);
  EXPECT_LT(k[0], -32750);
  EXPECT_EQ(KavrelSpl_LevinsonDurbin(KnownFilter({0.1, -0.9999}, 2e9).correlation.data(), a, k, 2),
            0);
  EXPECT_EQ(KavrelSpl_LevinsonDurbin(KnownFilter({0.95, 1.5}, 2e9).correlation.data(), a, k, 2), 0);
}

TEST(Lpc, SchurRecoversAKnownFilterAndStopsAtAnImpossibleOne) {
  const KnownFilter filter(kVowel, 1e6);
  int16_t k[kOrder];
  KavrelSpl_AutocorrToReflection(filter.correlation.data(), kOrder, k);
  for (int i = 0; i < kOrder; ++i) EXPECT_NEAR(k[i], filter.reflectionQ15[i], 150) << i;

  // Ones, so that the zeros expected after the impossible 1.2 must have been written. The 0.3
  // behind it is dropped too, although it is valid by itself.
  int16_t three[3] = {1, 1, 1};
  KavrelSpl_AutocorrToReflection(KnownFilter({0.5, 1.2, 0.3}, 1 << 20).correlation.data(), 3,
                                 three);
  EXPECT_THAT(three, ElementsAre(16384, 0, 0));

  // Zero energy leaves nothing to divide by, and must overwrite the coefficients left in k with
  // zeros.
  const int32_t silence[kOrder + 1] = {};
  KavrelSpl_AutocorrToReflection(silence, kOrder, k);
  EXPECT_THAT(k, Each(0));
}

TEST(Lpc, StepUpGivesThePolynomial) {
  // The energy is irrelevant here, as the correlation is not used.
  const KnownFilter filter(kVowel, 1);
  int16_t truncated[kOrder + 1];
  int16_t rounded[kOrder + 1];
  KavrelSpl_ReflectionToLpc(filter.reflectionQ15.data(), kOrder, truncated);
  ReflectionToLpcRounded(filter.reflectionQ15.data(), kOrder, rounded);
  for (int i = 0; i <= kOrder; ++i) {
    // Truncation at every step adds up, so this version gets four times the tolerance of the
    // rounded one.
    EXPECT_NEAR(truncated[i], 4096 * filter.polynomial[i], 8) << i;
    EXPECT_NEAR(rounded[i], 4096 * filter.polynomial[i], 2) << i;
  }
}

}  // namespace
}  // namespace kavrel::test
