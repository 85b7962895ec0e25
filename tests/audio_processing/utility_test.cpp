/*
 * Checks the signal-processing helpers against a plain reference: the definition of the Fourier
 * sum, the standard library's logarithm and exponential, or the same steps done one at a time. The
 * general transform is first held to the definition within a tolerance, and then serves as the
 * reference to which the faster transforms must be exactly equal. Random input comes from
 * generators with fixed seeds, so a failure repeats, and the order in which values are drawn is
 * part of each test. The ring buffer is driven with consecutive numbers, and the far-end buffer by
 * simulated capture calls.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <numeric>

#include "audio_processing/aec/transform.h"
#include "audio_processing/utility/far_end_buffer.h"
#include "audio_processing/utility/fast_math.h"
#include "audio_processing/utility/lane_fft.h"
#include "audio_processing/utility/real_fft.h"
#include "audio_processing/utility/ring_buffer.h"
#include "support/signals.h"

namespace kavrel::test {
namespace {

using testing::ElementsAre;

// The values are consecutive, so a lost, repeated or misplaced sample shows up as a wrong number.
Samples Counting(int first, size_t count) {
  Samples samples(count);
  std::iota(samples.begin(), samples.end(), first);
  return samples;
}

// Empties the buffer, which leaves the greatest possible room for a following step back with
// Stuff.
Samples ReadAll(RingBuffer* buffer) {
  Samples samples(KavrelRingBuffer_Available(buffer));
  KavrelRingBuffer_Read(buffer, samples.data(), static_cast<int>(samples.size()));
  return samples;
}

TEST(RingBufferTest, WrapsSkipsAndStepsBackWithoutLosingUnreadSamples) {
  const OwnedRingBuffer owned = MakeRingBuffer(10);
  RingBuffer* buffer = owned.get();
  EXPECT_EQ(KavrelRingBuffer_Write(buffer, Counting(0, 8).data(), 8), 8);
  EXPECT_EQ(KavrelRingBuffer_Flush(buffer, 5), 5);
  // Samples 5 to 7 are still unread, so 7 of the 10 places are free. Of the nine samples offered,
  // 8 to 14 go in and the last two are refused.
  EXPECT_EQ(KavrelRingBuffer_Write(buffer, Counting(8, 9).data(), 9), 7);
  // The buffer is full, and stepping back would need a free place.
  EXPECT_EQ(KavrelRingBuffer_Stuff(buffer, 1), 0);
  EXPECT_EQ(ReadAll(buffer), Counting(5, 10));
  // All ten samples have been read but still lie in the array, so the reader can step back over
  // them. The first call takes 7, and the second is cut to the 3 that are left of the capacity of
  // 10.
  EXPECT_EQ(KavrelRingBuffer_Stuff(buffer, 7), 7);
  EXPECT_EQ(KavrelRingBuffer_Stuff(buffer, 7), 3);
  EXPECT_EQ(ReadAll(buffer), Counting(5, 10));

  // With the writer exactly at the end of the array.
  ASSERT_EQ(KavrelRingBuffer_Init(buffer), 0);
  KavrelRingBuffer_Write(buffer, Counting(0, 10).data(), 10);
  KavrelRingBuffer_Flush(buffer, 2);
  // Eight of ten samples are unread, so only the two flushed ones can be taken back.
  EXPECT_EQ(KavrelRingBuffer_Stuff(buffer, 5), 2);
  EXPECT_EQ(ReadAll(buffer), Counting(0, 10));

  // The buffer is empty here. Asking for one sample gives 0, but asking for none is an error,
  // while writing none is not. The flush of 11 is more than the capacity of 10.
  int16_t sample = 0;
  EXPECT_EQ(KavrelRingBuffer_Read(buffer, &sample, 1), 0);
  EXPECT_EQ(KavrelRingBuffer_Read(buffer, &sample, 0), -1);
  EXPECT_EQ(KavrelRingBuffer_Flush(buffer, 11), -1);
  EXPECT_EQ(KavrelRingBuffer_Write(buffer, &sample, 0), 0);
  EXPECT_EQ(MakeRingBuffer(-1), nullptr);
}

TEST(RealFftTest, MatchesTheDefinitionAtEverySizeWithOneSetOfTables) {
  // The tables are sized for the largest n, 1024: w has n / 2 = 512 entries, and 23 is the square
  // root of 512 rounded up.
  std::vector<int> ip(2 + 23);
  std::vector<float> w(512);
  Random random(1);
  // The sizes go up and down and end with the 4 they began with, so tables set up for one size
  // must still serve, or be rebuilt, for a smaller or larger one.
  for (const int n : {4, 8, 16, 128, 32, 256, 1024, 64, 512, 4}) {
    SCOPED_TRACE(n);
    std::vector<float> input(n);
    for (float& value : input) value = static_cast<float>(random.Gaussian());
    std::vector<float> a = input;
    KavrelRdft_Transform(n, 1, a.data(), ip.data(), w.data());

    // Real input needs only the bins 0 to n / 2. The sine is added with a plus sign, which is the
    // sign convention of the forward transform here.
    for (int k = 0; k <= n / 2; ++k) {
      double re = 0;
      double im = 0;
      for (int j = 0; j < n; ++j) {
        re += input[j] * std::cos(2 * std::numbers::pi * j * k / n);
        im += input[j] * std::sin(2 * std::numbers::pi * j * k / n);
      }
      // Bins 0 and n / 2 have real parts only, and these share the first two places. With n = 8,
      // bin 0 is in a[0], bin 4 in a[1], and bin 3 in a[6] and a[7].
      ASSERT_NEAR(a[k == n / 2 ? 1 : 2 * k], re, 1e-4) << k;
      // Leaves out bins 0 and n / 2, which have no place for an imaginary part: a[1] holds the
      // real part of bin n / 2.
      if (k % (n / 2) != 0) {
        ASSERT_NEAR(a[2 * k + 1], im, 1e-4) << k;
      }
    }
    // The way back is not scaled. It returns the input times n / 2, hence the factor 2 / n below.
    KavrelRdft_Transform(n, -1, a.data(), ip.data(), w.data());
    for (int j = 0; j < n; ++j) ASSERT_NEAR(a[j] * 2 / n, input[j], 1e-5);
  }
}

// The echo canceller's own 128-point transform, alone or four at a time, rounds exactly as the
// general one does.
TEST(RealFftTest, TheEchoCancellersTransformGivesTheSameBits) {
  // Sized for 128 points: 64 entries in w, and 8 is the square root of 64. The tables are kept
  // across both directions and all lanes.
  std::array<int, 2 + 8> ip{};
  std::array<float, 64> w{};
  Random random(2);
  std::array<aec::FftBuffer, 4> inputs;
  for (auto& input : inputs) {
    for (float& value : input) value = static_cast<float>(random.Between(-32768, 32767));
  }
  for (const int isgn : {1, -1}) {
    SCOPED_TRACE(isgn);
    aec::FftBatch batch;
    for (size_t i = 0; i < batch.size(); ++i) {
      // Element i of the batch holds element i of all four inputs, so lane number and input number
      // are the same in the checks below.
      batch[i] = apm::Float4::Of(inputs[0][i], inputs[1][i], inputs[2][i], inputs[3][i]);
    }
    isgn > 0 ? aec::KavrelAec_RdftForward128(batch) : aec::KavrelAec_RdftInverse128(batch);
    for (int lane = 0; lane < 4; ++lane) {
      aec::FftBuffer expected = inputs[lane];
      KavrelRdft_Transform(128, isgn, expected.data(), ip.data(), w.data());
      aec::FftBuffer alone = inputs[lane];
      isgn > 0 ? aec::KavrelAec_RdftForward128(alone) : aec::KavrelAec_RdftInverse128(alone);
      for (size_t i = 0; i < expected.size(); ++i) {
        // Exact equality is intended. A tolerance would hide a different order of additions or
        // multiplications.
        ASSERT_EQ(alone[i], expected[i]) << i;
        ASSERT_EQ(batch[i][lane], expected[i]) << lane << ", " << i;
      }
    }
  }
}

// Adding the first half of a block in one go gives the bits of the steps one by one, also for the
// signs of zeros, tiny and huge values and a mix of them lane by lane.
TEST(RealFftTest, AddingTheFirstHalfGivesTheBitsOfTheStepsOneByOne) {
  Random random(4);
  // Makes a generator that ignores the index and draws from the shared random source, so its
  // values depend on the order of the calls.
  const auto gaussian = [&](double scale) {
    return [&random, scale](size_t) { return static_cast<float>(scale * random.Gaussian()); };
  };
  // Zeros of both signs among a few values, normal or so small that the scaling rounds them to
  // zero.
  const auto sparse = [&](float unit) {
    return [&random, unit](size_t) {
      // Picks 0 to 6 give 0, picks 7 to 13 give -0, and the rest a small multiple of the unit.
      const int pick = random.Between(0, 15);
      return pick < 7 ? 0.0F : pick < 14 ? -0.0F : static_cast<float>(random.Between(-8, 8)) * unit;
    };
  };
  const std::vector<std::function<float(size_t)>> kinds = {
      gaussian(1),
      gaussian(1e-38),  // Subnormal once scaled.
      gaussian(1e30),
      [](size_t) { return 0.0F; },
      [](size_t) { return -0.0F; },
      [](size_t i) { return i % 2 == 0 ? -0.0F : 0.0F; },
      [](size_t i) { return i == 0 || i == 1 ? -1.0F : -0.0F; },
      sparse(1),
      sparse(std::numeric_limits<float>::denorm_min()),
  };
  // Lane by lane the kinds are three apart: with nine kinds, first = 1 takes kinds 1, 4, 7 and
  // again 1. Lanes that share a random kind still get different values, as each is drawn
  // separately.
  const auto batchOf = [&](size_t first) {
    aec::FftBatch batch;
    for (size_t i = 0; i < batch.size(); ++i) {
      std::array<float, 4> lanes{};
      for (size_t lane = 0; lane < lanes.size(); ++lane) {
        lanes[lane] = kinds[(first + 3 * lane) % kinds.size()](i);
      }
      batch[i] = apm::Float4::Load(lanes.data());
    }
    return batch;
  };
  // A sum of -0 keeps every bit of what is added to it, also the sign of a zero.
  aec::FftBatch negativeZeros;
  negativeZeros.fill(apm::Float4::Of(-0.0F, -0.0F, -0.0F, -0.0F));
  // Makes 72 rounds. Nine kinds is an odd number, so each starting kind meets both the sum of -0
  // and a mixed sum, four times each.
  for (size_t first = 0; first < 8 * kinds.size(); ++first) {
    SCOPED_TRACE(first);
    aec::FftBatch batch = batchOf(first);
    const aec::FftBatch sum = first % 2 == 0 ? negativeZeros : batchOf(first + 1);
    aec::FftBatch expected = batch;
    // The reference: transform back, scale the first half and clear the second, transform forward,
    // then add to the sum.
    aec::KavrelAec_RdftInverse128(expected);
    for (size_t i = 0; i < aec::kBlockSize; ++i) {
      expected[i] = expected[i] * aec::kInverseScale;
      expected[aec::kBlockSize + i] = apm::Float4{};
    }
    aec::KavrelAec_RdftForward128(expected);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = sum[i] + expected[i];
    aec::FftBatch added = sum;
    aec::KavrelAec_AddFirstHalf128(batch, added);
    for (size_t i = 0; i < added.size(); ++i) {
      for (int lane = 0; lane < 4; ++lane) {
        // Compared as bits because == takes 0 and -0 for equal.
        ASSERT_EQ(std::bit_cast<uint32_t>(added[i][lane]),
                  std::bit_cast<uint32_t>(expected[i][lane]))
            << lane << ", " << i;
      }
    }
  }
}

// The transform by lanes rounds exactly as the general one does, forward and back.
TEST(RealFftTest, TheTransformByLanesGivesTheSameBits) {
  std::vector<int> ip(2 + 12);
  std::vector<float> w(128);
  Random random(3);
  // The second 128 runs on tables that have served 256 in between.
  for (const int n : {128, 256, 128}) {
    SCOPED_TRACE(n);
    for (const int isgn : {1, -1}) {
      std::vector<float> expected(n);
      for (float& value : expected) value = static_cast<float>(random.Between(-32768, 32767));
      std::vector<float> lanes = expected;
      KavrelRdft_Transform(n, isgn, expected.data(), ip.data(), w.data());
      isgn > 0 ? apm::LaneRealFftForward(lanes) : apm::LaneRealFftInverse(lanes);
      for (int i = 0; i < n; ++i) ASSERT_EQ(lanes[i], expected[i]) << i;
    }
  }
}

// Each positive float has its logarithm rounded as the library's double-precision one rounds. All
// 2^31 of them were checked once; this takes every 509th.
TEST(FastMathTest, LogarithmsRoundAsTheLibrarysDo) {
  constexpr uint32_t kLargestFinite = 0x7F7FFFFF;
  constexpr uint32_t kStep = 509;
  std::vector<float> values;
  // The bits of positive floats, read as integers, rise with the value. Starting at 1 takes in the
  // subnormal floats, and the step of 509 leaves about 4.2 million values.
  for (uint64_t bits = 1; bits <= kLargestFinite; bits += kStep) {
    values.push_back(std::bit_cast<float>(static_cast<uint32_t>(bits)));
  }
  // The steps pass over both 1, where the logarithm is exactly 0, and the largest finite float, so
  // these are added by hand.
  values.push_back(1);
  values.push_back(std::bit_cast<float>(kLargestFinite));
  std::vector<float> logarithms(values.size());
  apm::LogOfEach(values, logarithms);
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(logarithms[i], static_cast<float>(std::log(double{values[i]}))) << values[i];
  }
}

TEST(FastMathTest, ExponentialsAreWithinAUnitInTheLastPlace) {
  std::vector<double> values;
  // Within these limits the results are normal, finite doubles. The sum of the steps need not hit
  // 0 exactly, so 0 is added afterwards.
  for (double x = -708; x <= 709; x += 0.0137) values.push_back(x);
  values.push_back(0);
  std::vector<double> exponentials(values.size());
  apm::ExpOfEach(values, exponentials);
  for (size_t i = 0; i < values.size(); ++i) {
    const double expected = std::exp(values[i]);
    // The allowed error is the distance from the expected value to the next double above it.
    ASSERT_LE(std::abs(exponentials[i] - expected), std::nextafter(expected, INFINITY) - expected)
        << values[i];
  }
  // Outside the range, -709 already gives 0, although its exponential is still a subnormal double,
  // and 800 gives the value for 709 instead of infinity.
  const std::array<double, 3> outside{-709, -1e300, 800};
  std::array<double, 3> clamped{};
  apm::ExpOfEach(outside, clamped);
  EXPECT_THAT(clamped, ElementsAre(0, 0, std::exp(709.0)));
}

// The capture calls that start-up takes, and the frames it leaves buffered.
std::array<int, 2> StartUp(int delayMs, int jitterMs) {
  apm::FarEndBuffer buffer(8000);
  int calls = 0;
  // The limit of 100 calls ends the loop if start-up never does, and the expected counts then
  // fail.
  while (buffer.InStartup() && calls < 100) {
    buffer.Write(apm::Frame{});
    // Odd calls report the delay with the jitter and even calls without it, so 30 and 40 give 70,
    // 30, 70 and so on.
    EXPECT_TRUE(buffer.SetSoundCardDelay(delayMs + (++calls % 2) * jitterMs));
    buffer.AdvanceStartup(80);
  }
  EXPECT_TRUE(buffer.SetSoundCardDelay(0));
  // With the reported delay at 0, the excess tells how much is buffered: -320 samples are -4
  // frames of 80, which gives 1 + 4 = 5 frames.
  return {calls, 1 - buffer.ExcessDelaySamples() / 80};
}

TEST(FarEndBufferTest, StartsWithThreeQuartersOfTheSettledDelay) {
  // Three quarters of 60 ms are 4.5 blocks of 10 ms, rounded up to 5 frames. For 390 ms they are
  // 29.25 blocks, rounded up to 30, and one frame is written per call, so 30 calls are the fewest
  // possible.
  EXPECT_THAT(StartUp(60, 0), ElementsAre(6, 5));
  EXPECT_THAT(StartUp(390, 0), ElementsAre(30, 30));
  // Six frames fit the 70 ms that odd calls such as the 51st report: three quarters are 5.25
  // blocks, rounded up.
  EXPECT_THAT(StartUp(30, 40), ElementsAre(51, 6)) << "an unsteady delay is taken after 0.5 s";
}

}  // namespace
}  // namespace kavrel::test
