/*
 * Tests vector kernels, correlations, a window, noise generators and a version string against
 * answers worked out by hand or in wider arithmetic. The inputs favour the ends of the integer
 * ranges, ties, zero or negative lengths and shifts beyond the word size. Several buffers hold
 * known values beforehand, so that a write outside the range, or one left out, shows. Some tests
 * change the same buffer step by step, and their expectations depend on the order of the calls.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <numeric>
#include <string>

#include "signal_processing/signal_processing.h"
#include "support/measures.h"
#include "support/signals.h"

namespace kavrel::test {
namespace {

using ::testing::ElementsAre;

TEST(VectorSearch, TheFirstOfEqualExtremesWins) {
  const int16_t narrow[] = {3, 32767, -32768, 32767, -32768};
  EXPECT_EQ(KavrelSpl_IndexOfMaxInt16(narrow, 5), 1);
  // In the search -32768 has the greater magnitude and beats 32767, but when the magnitude itself
  // is returned it is cut to 32767, the most an int16_t holds.
  EXPECT_EQ(KavrelSpl_IndexOfMaxAbsInt16(narrow, 5), 2);
  EXPECT_EQ(KavrelSpl_MaxAbsInt16(narrow + 2, 1), 32767);
  EXPECT_EQ(KavrelSpl_MaxAbsInt16(narrow, 1), 3);
  EXPECT_EQ(KavrelSpl_MaxAbsInt16(narrow, -1), 0);

  const int32_t wide[] = {-9, 7, 7, INT32_MIN, INT32_MIN};
  EXPECT_EQ(KavrelSpl_IndexOfMaxInt32(wide, 5), 1);
  EXPECT_EQ(KavrelSpl_IndexOfMinInt32(wide, 5), 3);
  EXPECT_EQ(KavrelSpl_IndexOfMinInt32(wide, -1), 0);
  EXPECT_EQ(KavrelSpl_MaxInt32(wide, 5), 7);
  EXPECT_EQ(KavrelSpl_MaxInt32(wide, 0), -9);
  EXPECT_EQ(KavrelSpl_MaxAbsInt32(wide, 3), 9);
  EXPECT_EQ(KavrelSpl_MaxAbsInt32(wide, 5), INT32_MAX);
}

TEST(VectorOperations, CopiesTouchOnlyTheirRange) {
  const int16_t in[] = {1, 2, 3, 4};
  int16_t out[5];
  KavrelSpl_FillInt16(out, 9, 5);
  KavrelSpl_FillInt16(out, 0, -1);
  // The destination points at the last element to be written: 1 goes to out[3], 2 to out[2] and 3
  // to out[1].
  KavrelSpl_CopyReversedInt16(&out[3], in, 3);
  EXPECT_THAT(out, ElementsAre(9, 3, 2, 1, 9));
  EXPECT_EQ(KavrelSpl_CopyTailInt16(in, 4, 2, out), 2);
  EXPECT_EQ(KavrelSpl_CopyTailInt16(in, 4, -1, out), 0);
  EXPECT_THAT(out, ElementsAre(3, 4, 2, 1, 9));

  int32_t wide[] = {-3, 0x50000000, 7};
  // 0x50000000 >> 14 is 0x14000, of which the low 16 bits, 0x4000, remain: the result wraps and
  // does not saturate.
  KavrelSpl_ShiftInt32ToInt16Vector(out, 2, wide, 14);
  EXPECT_THAT(out, ElementsAre(-1, 0x4000, 2, 1, 9));
  // A negative shift goes left, so -3 becomes -12 and the second value wraps. The shift by 40
  // below leaves just the sign, -1 or 0.
  KavrelSpl_ShiftInt32Vector(wide, 2, wide, -2);
  EXPECT_THAT(wide, ElementsAre(-12, 0x40000000, 7));
  KavrelSpl_ShiftInt32Vector(wide, 2, wide, 40);
  EXPECT_THAT(wide, ElementsAre(-1, 0, 7));
}

TEST(VectorOperations, ArithmeticIsThe64BitResultWrapped) {
  constexpr int kLength = 101;
  constexpr int16_t kGain = -32768;
  Samples first = WhiteNoise(1, kLength, 20000);
  Samples second = WhiteNoise(2, kLength, 20000);
  // This times kGain, shifted by 14, is 65536, which wraps to 0 but saturates to 32767.
  first[0] = second[0] = -32768;
  const int16_t* a = first.data();
  const int16_t* b = second.data();
  const Samples reversed(second.rbegin(), second.rend());

  // `out` starts as a copy of b.
  Samples result = second;
  int16_t* out = result.data();
  // Compares and then puts b back into `out` for the next kernel. The last kernel adds to what
  // `out` holds, so its formula is right only after this.
  const auto expect = [&](const char* name,
                          const std::function<int64_t(int64_t, int64_t)>& formula) {
    for (int i = 0; i < kLength; ++i) {
      ASSERT_EQ(out[i], WrapTo<int16_t>(formula(a[i], b[i]))) << name << " at " << i;
    }
    std::copy_n(b, kLength, out);
  };

  KavrelSpl_ShiftInt16Vector(out, kLength, a, -3);
  expect("shift", [](auto x, auto) { return x * 8; });
  KavrelSpl_ScaleVector(a, out, kGain, kLength, 14);
  expect("scale", [](auto x, auto) { return (x * kGain) >> 14; });
  KavrelSpl_ScaleVectorSat(a, out, kGain, kLength, 14);
  expect("saturate", [](auto x, auto) { return SaturateTo<int16_t>((x * kGain) >> 14); });
  KavrelSpl_ScaleAndAddVectors(a, 1234, 9, b, -777, 5, out, kLength);
  expect("scale and add", [](auto x, auto y) { return ((x * 1234) >> 9) + ((y * -777) >> 5); });
  KavrelSpl_WeightedSumVectors(a, kGain, b, -32767, 14, out, kLength);
  expect("weighted sum", [](auto x, auto y) { return (x * kGain - y * 32767 + 8192) >> 14; });
  KavrelSpl_MultiplyVectors(out, a, b, kLength, 12);
  expect("multiply", [](auto x, auto y) { return (x * y) >> 12; });
  // The window is read backwards from its last element, which turns the reversed copy into b
  // again.
  KavrelSpl_MultiplyReversedWindow(out, a, &reversed.back(), kLength, 12);
  expect("reversed window", [](auto x, auto y) { return (x * y) >> 12; });
  KavrelSpl_AddVectorsShifted(out, a, b, kLength, 1);
  expect("add", [](auto x, auto y) { return (x + y) >> 1; });
  // For a[0] the sum needs more than 31 bits, but the result is bits 10 to 25 of it, which a wrap
  // at 32 bits leaves alone.
  KavrelSpl_AffineVector(out, a, kGain, INT32_MAX, 10, kLength);
  expect("affine", [](auto x, auto) { return (x * kGain + INT32_MAX) >> 10; });
  KavrelSpl_AddAffineVector(out, a, 300, 512, 10, kLength);
  expect("add affine", [](auto x, auto y) { return y + ((x * 300 + 512) >> 10); });
}

int64_t ExactDotProduct(const int16_t* a, const int16_t* b, int length, int shift) {
  int64_t sum = 0;
  // Each product is shifted before it is added, so more low bits are lost than by shifting the
  // sum. An empty range gives 0.
  for (int i = 0; i < length; ++i) sum += (int64_t{a[i]} * b[i]) >> shift;
  return sum;
}

TEST(Correlation, TheScaleKeepsEveryLagFromOverflowing) {
  // 255 products of 32767 squared come to 2138964480 after a shift of 7, just below INT32_MAX.
  // Three such products already overflow without a shift, so they get 1.
  const std::pair<Samples, int> cases[] = {
      {Samples(255, 0), 0},     {WhiteNoise(1, 255, 100), 0}, {WhiteNoise(2, 255, 30000), 8},
      {Samples(255, 32767), 7}, {Samples(255, -32768), 8},    {Samples(3, 32767), 1}};
  for (const auto& [signal, expectedScale] : cases) {
    const int16_t* x = signal.data();
    const int length = static_cast<int>(signal.size());
    int scale = -1;
    EXPECT_EQ(KavrelSpl_Energy(x, length, &scale), ExactDotProduct(x, x, length, expectedScale));
    EXPECT_EQ(scale, expectedScale);

    // Filled with ones, so that the last lag, an empty sum, has to be written as 0. The order of
    // -1 below asks for every lag up to the length.
    std::vector<int32_t> lags(signal.size() + 1, 1);
    ASSERT_EQ(KavrelSpl_AutoCorrelation(x, length, -1, lags.data(), &scale), length + 1);
    EXPECT_EQ(scale, expectedScale);
    for (int lag = 0; lag <= length; ++lag) {
      ASSERT_EQ(lags[lag], ExactDotProduct(x, x + lag, length - lag, scale)) << lag;
    }
  }
}

TEST(Correlation, CrossCorrelationStepsEitherWayAndWraps) {
  const Samples signal = WhiteNoise(3, 200, 20000);
  // Starting 50 samples in leaves room for the step of -2, whose last lag begins 38 samples
  // earlier.
  const int16_t* x = signal.data() + 50;
  for (const int step : {1, -2}) {
    int32_t lags[20];
    KavrelSpl_CrossCorrelation(lags, x, x, 77, 20, 1, step);
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(lags[i], WrapTo<int32_t>(ExactDotProduct(x, x + i * step, 77, 1)));
    }
  }
}

TEST(Window, FollowsTheHannCurveAtAnyLength) {
  for (const int length : {1, 40, 256, 512, 513, 2000}) {
    Samples window(length);
    EXPECT_EQ(KavrelSpl_HannWindow(window.data(), length), (1 << 30) / length);
    for (int i = 0; i < length; ++i) {
      // The rising half of the curve, which ends at 16384. Over 256 points it climbs by at most
      // about 100 from one to the next, so the nearest entry is within about 50.
      const double exact = 16384 * std::pow(std::sin(std::numbers::pi / 2 * (i + 1) / length), 2);
      // Other lengths than the table's take its nearest entry.
      ASSERT_NEAR(window[i], exact, length == 256 ? 0.5 : 80) << i << " of " << length;
    }
  }
}

TEST(Random, TableNoiseHasZeroMeanAndTheDeviationThatComfortNoiseExpects) {
  uint32_t seed = 7777;
  Samples noise(100000);
  for (int16_t& sample : noise) sample = KavrelSpl_RandomFromTable(&seed);
  EXPECT_NEAR(std::accumulate(noise.begin(), noise.end(), 0.0) / 100000, 0, 100);
  EXPECT_NEAR(Rms(noise), 8192, 100);
  EXPECT_NEAR(BandLevelDb(noise, 0, 2000, 8000), BandLevelDb(noise, 2000, 4000, 8000), 0.3);
}

TEST(Random, UniformValuesComeFromTheCallersSeed) {
  uint32_t seed = 0;
  int16_t values[3];
  KavrelSpl_RandomUniformVector(values, 3, &seed);
  // The last value is the upper part of the final seed: 475628535 >> 16 is 7257.
  EXPECT_THAT(values, ElementsAre(0, 1, 7257));
  EXPECT_EQ(seed, 475628535U);
}

// However long the vector, it holds what the generator gives one value at a time.
TEST(Random, AVectorGoesOnAsSingleValuesDo) {
  for (const int length : {7, 8, 9, 16, 65, 130}) {
    uint32_t seed = 12345U * static_cast<uint32_t>(length);
    uint32_t singleSeed = seed;
    Samples values(static_cast<size_t>(length));
    KavrelSpl_RandomUniformVector(values.data(), length, &seed);
    for (int i = 0; i < length; ++i) {
      int16_t single = 0;
      KavrelSpl_RandomUniformVector(&single, 1, &singleSeed);
      ASSERT_EQ(values[static_cast<size_t>(i)], single) << length << " at " << i;
    }
    // The seeds must meet too, or the next draw after a vector would differ.
    EXPECT_EQ(seed, singleSeed) << length;
  }
}

TEST(Version, IsCutOrPaddedToTheLength) {
  std::string text(9, 'x');
  KavrelSpl_Version(text.data(), 3);
  EXPECT_EQ(text, "1.2xxxxxx");
  // Eight bytes take the five characters and three zeros, and the ninth stays. The expected string
  // is given its length because it would otherwise end at the first zero.
  KavrelSpl_Version(text.data(), 8);
  EXPECT_EQ(text, std::string("1.2.0\0\0\0x", 9));
}

}  // namespace
}  // namespace kavrel::test
