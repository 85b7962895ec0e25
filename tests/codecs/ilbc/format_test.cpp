// What encoder and decoder share, and so could get wrong together without a round trip showing it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

#include "codecs/ilbc/bitstream.h"
#include "codecs/ilbc/codebook.h"
#include "codecs/ilbc/pinned_frames.h"
#include "codecs/ilbc/rig.h"
#include "support/measures.h"

namespace kavrel::ilbc {
namespace {

using test::IlbcRig;
using test::SnrDb;

// The frames are in read-only memory, so this also shows that the decoder leaves them alone.
TEST(IlbcFormat, PinnedFramesDecodeToTheirAudio) {
  EXPECT_GT(SnrDb(test::kAudio20Ms, IlbcRig(20).DecodeUnenhanced(test::kFrames20Ms)), 50);
  EXPECT_GT(SnrDb(test::kAudio30Ms, IlbcRig(30).DecodeUnenhanced(test::kFrames30Ms)), 50);
  // The enhancer delays the output by 80 samples and alters the waveform, so the bound is far
  // lower than for the plain decoder.
  EXPECT_GT(SnrDb(test::Delayed(test::kAudio30Ms, 80), IlbcRig(30).Decode(test::kFrames30Ms)), 10);
}

// The positions are counted from RFC 3951's table 3.2.
TEST(IlbcFormat, FieldsOfAShortFrameHaveTheirPlaces) {
  // Small values reveal where single bits go. A 3 in the first index of segment 0 sets bits 34 and
  // 226, so one field can be split between distant places. For the state samples, 6 is binary 110
  // and sets bits 48 and 112, while 5 is binary 101 and sets 104 and 225.
  const struct {
    std::function<void(FrameParameters&)> set;
    std::vector<int> bits;
  } cases[] = {
      {[](auto& p) {
         p.lsf[0] = {1, 1, 1};
       },
       {5, 12, 19}},
      {[](auto& p) { p.startPair = 2, p.stateFirst = 1, p.stateScale = 1; }, {20, 22, 28}},
      {[](auto& p) { p.stateSamples[0] = 6, p.stateSamples[56] = 5; }, {48, 104, 112, 225}},
      {[](auto& p) {
         p.segments[0].vectors = {3, 1, 1};
       },
       {34, 226, 233, 240}},
      {[](auto& p) {
         p.segments[0].gains = {9, 13, 1};
       },
       {36, 37, 105, 243, 245, 248}},
      {[](auto& p) {
         p.segments[1].vectors = {3, 1, 1};
       },
       {44, 249, 256, 263}},
      {[](auto& p) {
         p.segments[1].gains = {21, 13, 1};
       },
       {45, 46, 107, 108, 289, 291, 294}},
      {[](auto& p) {
         p.segments[2].vectors = {1, 1, 1};
       },
       {271, 279, 287}},
      {[](auto& p) {
         p.segments[2].gains = {25, 5, 1};
       },
       {47, 109, 111, 297, 299, 302}},
  };
  for (const auto& each : cases) {
    FrameParameters parameters;
    each.set(parameters);
    // Starting from all ones shows any bit that the writer leaves untouched, since it would appear
    // as an extra position.
    test::Bytes frame(38, 0xFF);
    KavrelIlbc_WriteFrameBits(kMode20Ms, parameters, frame);
    std::vector<int> ones;
    for (int bit = 0; bit < 304; ++bit) {
      // Bit 0 is the highest bit of the first byte, and 38 bytes hold 304 bits.
      if (frame[bit / 8] >> (7 - bit % 8) & 1) ones.push_back(bit);
    }
    EXPECT_EQ(ones, each.bits);
  }
}

TEST(IlbcFormat, SevenBitIndicesSkipTheOlderVectors) {
  const std::pair<uint8_t, uint8_t> cases[] = {{43, 43},   {108, 44},  {127, 63}, {128, 64},
                                               {171, 107}, {236, 108}, {255, 127}};
  for (const auto& [index, code] : cases) {
    FrameParameters parameters;
    parameters.segments[1].vectors = {index, index, index};
    KavrelIlbc_ConvertIndicesForPacking(parameters);
    // The first index has eight bits in the frame and stays as it is. The other two lose a block
    // of 64 above 43 and another above 171: 108 becomes 44, and 236 becomes 236 - 128 = 108.
    EXPECT_EQ(parameters.segments[1].vectors, (std::array{index, code, code}));
    KavrelIlbc_ConvertIndicesAfterUnpacking(parameters);
    EXPECT_EQ(parameters.segments[1].vectors, (std::array{index, index, index}));
  }
}

// Sample i of a codebook vector, by the formulas of RFC 3951, 3.6.3.
double ModelSample(const test::Samples& memory, int vectorLength, int index, int i) {
  const int size = static_cast<int>(memory.size());
  const int plain = size - vectorLength + 1;
  // Vectors of 40 samples get 20 extra entries built by repetition: 147 - 40 + 1 = 108 plain ones
  // and 20 more make 128. The second half of the codebook repeats the first with filtered memory,
  // 256 in all.
  const int half = plain + (vectorLength == 40 ? 20 : 0);
  const auto source = [&](int k) -> double {
    if (index < half) return memory[k];
    double sum = 0;
    // The eight taps run from memory[k + 4] back to memory[k - 3], and places outside the memory
    // count as zero.
    int at = k + 4;
    for (const double tap :
         {-0.034180, 0.108887, -0.184326, 0.806152, 0.713379, -0.144043, 0.083740, -0.033691}) {
      if (at >= 0 && at < size) sum += tap * memory[at];
      --at;
    }
    return sum;
  };
  // Index 0 is the newest stretch, at the very end of the memory, and each further index starts
  // one sample earlier.
  if (index % half < plain) return source(size - vectorLength - index % half + i);
  // Runs from 20 to 39 over the extra entries. The newest samples of that number are repeated to
  // fill the vector, with a cross-fade over the last four before the seam: the older copy's weight
  // goes from 0.2 at i = delay - 4 to 1 at i = delay.
  const int delay = 20 + index % half - plain;
  const double older = std::clamp(0.2 * (i - delay + 5), 0.0, 1.0);
  // From i = delay on, the newer copy would lie past the end of the memory, so it must not be read
  // at all.
  return (older < 1 ? (1 - older) * source(size - delay + i) : 0) +
         older * source(size - 2 * delay + i);
}

TEST(IlbcFormat, CodebookVectorsFollowTheFormulas) {
  for (const auto& [length, size] : {std::pair{22, 128}, {23, 126}, {40, 256}}) {
    const test::Samples memory = test::WhiteNoise(1, length == 40 ? 147 : 85, 2000);
    const Codebook codebook({length}, memory.data());
    ASSERT_EQ(codebook.Shape().Size(), size);
    for (int index = 0; index < size; ++index) {
      Vector room;
      const int16_t* vector = codebook.At(index, room);
      for (int i = 0; i < length; ++i) {
        // The codebook holds whole numbers and the model does not, so a difference of up to 2 is
        // allowed.
        ASSERT_NEAR(vector[i], ModelSample(memory, length, index, i), 2) << index << " at " << i;
      }
    }
  }
}

TEST(IlbcFormat, EachGainScalesTheNextByAtLeastATenth) {
  const std::pair<std::array<uint8_t, 3>, std::array<double, 3>> cases[] = {
      {{31, 0, 1}, {1.2, -1.26, -0.8316}},
      {{0, 15, 7}, {0.0375, 0.12, 0.12}},
      {{15, 7, 4}, {0.6, 0, 0.025}},
  };
  for (const auto& [indices, gains] : cases) {
    GainLadder ladder;
    for (int stage = 0; stage < 3; ++stage) {
      // Steps must run in order, as each gain is scaled by the size of the one before. After
      // 0.0375 the scale is the minimum of 0.1, so 1.2 becomes 0.12. After a gain of 0 it is 0.1
      // again, and 0.25 becomes 0.025.
      EXPECT_NEAR(ladder.Step(indices[stage]) / 16384.0, gains[stage], 2e-4);
    }
  }
}

TEST(IlbcLsf, CrowdedAndCrossedFrequenciesAreMovedApart) {
  // A gap of 319 is wide enough; at 318 both values move 160 outwards. The last two cases show the
  // limits at the ends, 82 and 25723.
  const struct {
    int at;
    std::array<int16_t, 2> before;
    std::array<int16_t, 2> after;
  } cases[] = {
      {2, {6000, 6319}, {6000, 6319}}, {2, {6000, 6318}, {5840, 6478}},
      {2, {6000, 6000}, {5840, 6160}}, {2, {6000, 5000}, {5840, 6320}},
      {0, {10, 3000}, {82, 3000}},     {8, {26000, 27000}, {25723, 27000}},
  };
  for (const auto& each : cases) {
    Lsf lsf = kMeanLsf;
    Lsf expected = kMeanLsf;
    std::ranges::copy(each.before, &lsf[each.at]);
    std::ranges::copy(each.after, &expected[each.at]);
    // The result tells whether anything was moved, so the untouched pair must give false.
    EXPECT_EQ(KavrelIlbc_KeepLsfStable(lsf), each.before != each.after);
    EXPECT_EQ(lsf, expected);
  }
}

// At its line spectral frequencies, A(z) z^5.5 is real and imaginary in turn.
TEST(IlbcLsf, PolynomialsHaveTheirFrequenciesAndGiveThemBack) {
  for (uint8_t entry = 0; entry < 128; ++entry) {
    // The first index has only six bits, so it takes half of the entry, while the other two take
    // all 128 values.
    Lsf lsf = KavrelIlbc_DequantizeLsf({static_cast<uint8_t>(entry / 2), entry, entry});
    // Vectors put together from arbitrary indices may be crowded or crossed, and the conversion
    // needs separate frequencies in rising order.
    KavrelIlbc_KeepLsfStable(lsf);
    const Polynomial polynomial = LsfToPolynomial(lsf);
    const auto found = PolynomialToLsf(polynomial);
    ASSERT_TRUE(found) << int{entry};
    for (int k = 0; k < kOrder; ++k) {
      std::complex<double> value;
      for (int i = 0; i <= kOrder; ++i) {
        // Frequencies are in units of 1/8192 radian and coefficients in units of 1/4096. On the
        // unit circle, A(z) z^5.5 plus its conjugate gives the sum polynomial and minus it the
        // difference polynomial, whose zeros alternate; hence the real part vanishes for even k
        // and the imaginary part for odd k.
        value += polynomial[i] / 4096.0 * std::polar(1.0, lsf[k] / 8192.0 * (5.5 - i));
      }
      EXPECT_NEAR(k % 2 == 0 ? value.real() : value.imag(), 0, 0.002) << int{entry};
      EXPECT_NEAR((*found)[k], lsf[k], 12) << int{entry};
    }
  }
  // This is 1 + 2 z^-2, with its zeros outside the unit circle. Such an unstable filter lacks the
  // ten alternating frequencies, so no result is returned.
  EXPECT_FALSE(PolynomialToLsf({4096, 0, 8192}));
}

}  // namespace
}  // namespace kavrel::ilbc
