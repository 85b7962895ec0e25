/*
 * Tests fixed-point rate converters and band-splitting filters, mostly by computing the same
 * output a second way. Block converters are held against their own output at a lower level, or
 * against plain 64-bit versions of the chains between 48 and 16 kHz, which must agree to the bit.
 * The half-band tests cut one signal into different pieces, and the band split is judged by level
 * and purity. Filter state is carried from block to block, so blocks must be processed in order.
 */
#include <gtest/gtest.h>

#include <utility>

#include "platform/wrapping.h"
#include "signal_processing/resampling/block_converters.h"
#include "signal_processing/resampling/half_band.h"
#include "support/measures.h"
#include "support/signals.h"

namespace kavrel::test {
namespace {

// Runs a kernel over whole blocks with one state, as a stream would; input past the last whole
// block is dropped. Each call has its own state, so two runs can be compared.
struct Converter {
  void (*convert)(const int16_t*, int16_t*, ConverterState*, ConverterScratch*);
  size_t blockIn;
  size_t blockOut;

  Samples operator()(const Samples& in) const {
    Samples out(in.size() / blockIn * blockOut);
    ConverterState state;
    ConverterScratch scratch;
    for (size_t block = 0; block < in.size() / blockIn; ++block) {
      convert(&in[block * blockIn], &out[block * blockOut], &state, &scratch);
    }
    return out;
  }
};

// The exactness tests take entries 0 and 1 by position, so those two must stay first.
constexpr Converter kConverters[] = {
    {KavrelSpl_Resample48To16, 480, 160}, {KavrelSpl_Resample16To48, 160, 480},
    {KavrelSpl_Resample22To16, 220, 160}, {KavrelSpl_Resample22To8, 220, 80},
    {KavrelSpl_Resample16To22, 160, 220}, {KavrelSpl_Resample8To22, 80, 220}};

TEST(BlockConverters, StayLinearOnClippedInputUpToTheFinalSaturation) {
  for (const Converter& converter : kConverters) {
    const size_t length = 20 * converter.blockIn;
    for (const Samples& loud : {FullScaleSquare(1000, 48000, length), WhiteNoise(1, length, 1e6)}) {
      const Samples out = converter(loud);
      // Lowered by 12 dB, the input leaves headroom inside the chain. Raising the output again
      // makes its rounding errors about four times larger, which the tolerance of 24 covers.
      const Samples expected = Scaled(converter(Scaled(loud, -12)), 12);
      for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_NEAR(out[i], expected[i], 24) << converter.blockIn << " to " << converter.blockOut;
      }
    }
  }
}

// Three all-pass sections, one sample at a time in 64 bits.
struct PlainBranch {
  // Each section gives its previous input plus its coefficient times the difference d between the
  // new input and its previous output. The first section rounds d / 16384 to nearest. The others
  // shift down and add one if d is negative, so -20000 gives -1, but -16384 gives 0 where a
  // division would give -1. Agreement to the bit depends on this.
  int64_t operator()(int64_t x) {
    for (size_t i = 0; i < 3; ++i) {
      const int64_t d = x - outputs[i];
      const int64_t scaled = i == 0 ? (d + 8192) >> 14 : (d >> 14) + (d < 0 ? 1 : 0);
      x = outputs[i] = std::exchange(inputs[i], x) + scaled * coefficients[i];
    }
    return x;
  }

  std::array<int16_t, 3> coefficients;
  std::array<int64_t, 3> inputs{};
  std::array<int64_t, 3> outputs{};
};

// Goes from 48 kHz to 16 in three steps: a low-pass at the full rate, three samples into two, then
// a halving. Even and odd samples take pairs 0 and 1 in turn, so each pair sees every second
// sample; pair 2 does the halving.
Samples Plain48To16(const Samples& in) {
  PlainBranch first[3] = {{kBranch1Q14}, {kBranch1Q14}, {kBranch1Q14}};
  PlainBranch second[3] = {{kBranch2Q14}, {kBranch2Q14}, {kBranch2Q14}};
  const auto lowpass = [&](size_t pair, int64_t earlier, int64_t later) {
    return ((second[pair](earlier) >> 1) + (first[pair](later) >> 1)) >> 15;
  };

  std::vector<int64_t> filtered(kFirHistory);
  for (size_t n = 0; n < in.size(); ++n) {
    filtered.push_back(lowpass(n % 2, n == 0 ? 0 : ToSampleQ15(in[n - 1]), ToSampleQ15(in[n])));
  }
  constexpr int kTaps[] = {778, -2050, 1087, 23285, 12903, -3783, 441, 222};
  Samples out;
  for (size_t n = 0; n < in.size(); n += 3) {
    // Half a unit of the 15 fractional bits that are dropped at the end, for rounding. The taps
    // bring those bits back, as lowpass expects them, and the second phase runs the same taps in
    // reverse, one sample later.
    int64_t phases[2] = {16384, 16384};
    for (size_t k = 0; k < 8; ++k) {
      phases[0] += kTaps[k] * filtered[n + k];
      phases[1] += kTaps[k] * filtered[n + 8 - k];
    }
    out.push_back(SaturateTo<int16_t>(lowpass(2, phases[0], phases[1])));
  }
  return out;
}

// Goes from 16 kHz to 32, turns four samples into three for 24, then doubles to 48, so two inputs
// give six outputs. Each doubling sends one value through both branches and takes their results in
// turn.
Samples Plain16To48(const Samples& in) {
  PlainBranch first[2] = {{kBranch1Q14}, {kBranch1Q14}};
  PlainBranch second[2] = {{kBranch2Q14}, {kBranch2Q14}};
  std::vector<int64_t> doubled(kFirHistory);
  for (const int16_t sample : in) {
    doubled.push_back(first[0](ToSampleQ15(sample)) >> 15);
    doubled.push_back(second[0](ToSampleQ15(sample)) >> 15);
  }
  constexpr int kOuter[] = {767, -2362, 2434, 24406, 10620, -3838, 721, 90};
  constexpr int kCentre[] = {386, -381, -2646, 19062, 19062, -2646, -381, 386};
  Samples out;
  for (size_t n = 0; n < 2 * in.size(); n += 4) {
    int64_t phases[3] = {16384, 16384, 16384};
    for (size_t k = 0; k < 8; ++k) {
      phases[0] += kOuter[k] * doubled[n + k];
      phases[1] += kCentre[k] * doubled[n + 1 + k];
      phases[2] += kOuter[7 - k] * doubled[n + 2 + k];
    }
    for (const int64_t phase : phases) {
      out.push_back(SaturateTo<int16_t>(first[1](phase) >> 15));
      out.push_back(SaturateTo<int16_t>(second[1](phase) >> 15));
    }
  }
  return out;
}

// Audio of random levels, some of it beyond what the filters take in 32 bits.
Samples RandomLevels(int rateHz, size_t length) {
  Random random(1);
  Samples in;
  while (in.size() < length) {
    const size_t piece = random.Between(100, 1500);
    // About three pieces in ten are near silence; the others reach up to 40000, past the 16-bit
    // range.
    const double level = random.Chance(0.3) ? random.Between(0, 20) : random.Between(0, 40000);
    const Samples signal = random.Chance(0.5)
                               ? Tone(random.Between(20, rateHz / 2), rateHz, piece, level)
                               : WhiteNoise(random.Next(), piece, level / 3);
    in.insert(in.end(), signal.begin(), signal.end());
  }
  in.resize(length);
  return in;
}

// The converter changes between 32-bit vector code and 64-bit code as the level crosses full scale.
TEST(BlockConverters, From48To16IsExactInAndOutOfOverload) {
  Random random(1);
  Samples in;
  while (in.size() < 480000) {
    const size_t length = random.Between(100, 1500);
    const double level = random.Chance(0.3) ? random.Between(0, 20) : random.Between(0, 40000);
    const Samples piece = random.Chance(0.5) ? Tone(random.Between(20, 24000), 48000, length, level)
                                             : WhiteNoise(random.Next(), length, level / 3);
    in.insert(in.end(), piece.begin(), piece.end());
  }
  in.resize(480000);
  EXPECT_EQ(kConverters[0](in), Plain48To16(in));
}

// The same at 16 kHz, for the converter to 48 kHz.
TEST(BlockConverters, From16To48IsExactInAndOutOfOverload) {
  const Samples in = RandomLevels(16000, 160000);
  EXPECT_EQ(kConverters[1](in), Plain16To48(in));
}

TEST(HalfBand, HalvingIgnoresAnOddLastSample) {
  const int16_t in[] = {20000, 20000, 20000};
  int16_t out[2] = {1, 1};
  HalfBandState state{};
  // One sample makes no pair, so the state must stay zero.
  KavrelSpl_DownsampleBy2(in, 1, out, state.data());
  EXPECT_EQ(state, HalfBandState{});
  KavrelSpl_DownsampleBy2(in, 3, out, state.data());
  EXPECT_NE(out[0], 1);
  EXPECT_EQ(out[1], 1);
}

// Blocks of a few outputs or more go through the lanes; one output at a time does not.
TEST(HalfBand, HalvingInBlocksMatchesHalvingPairByPair) {
  const size_t length = 4000;
  const Samples square = FullScaleSquare(3000, 16000, length);
  Samples edges(length);
  for (size_t i = 0; i < length; ++i) edges[i] = (i / 3) % 2 == 0 ? INT16_MIN : INT16_MAX;
  for (const Samples& in :
       {WhiteNoise(7, length, 3000), WhiteNoise(8, length, 1e6), square, edges}) {
    HalfBandState pairState{};
    Samples pairByPair(length / 2);
    for (size_t i = 0; i < length / 2; ++i) {
      KavrelSpl_DownsampleBy2(&in[2 * i], 2, &pairByPair[i], pairState.data());
    }
    HalfBandState blockState{};
    Samples inBlocks(length / 2);
    // Stays even, so that at / 2 is the index of the next output. The loop stops while 26 samples
    // are still needed but not left, which is more than its longest block can take.
    size_t at = 0;
    // Even and odd lengths of 8 to 25 samples. The odd last sample of a block is ignored, so the
    // next block starts with it.
    for (size_t block = 8; at + 2 * 13 <= length; block = 8 + (block * 5 + 3) % 18) {
      KavrelSpl_DownsampleBy2(&in[at], static_cast<int>(block), &inBlocks[at / 2],
                              blockState.data());
      // A block of 15 gives 7 outputs and moves on by 14.
      at += block & ~size_t{1};
    }
    for (size_t i = at / 2; i < length / 2; ++i) {
      KavrelSpl_DownsampleBy2(&in[2 * i], 2, &inBlocks[i], blockState.data());
    }
    EXPECT_EQ(inBlocks, pairByPair);
    EXPECT_EQ(blockState, pairState);
  }
}

struct SplitAndMerged {
  explicit SplitAndMerged(const Samples& in)
      : low(in.size() / 2), high(in.size() / 2), merged(in.size()) {
    // Two states serve the split and two the merge, and they last across the blocks.
    QmfFilterState states[4] = {};
    for (size_t i = 0; i < low.size(); i += kQmfBandSamples) {
      KavrelSpl_SplitBandsQmf(&in[2 * i], &low[i], &high[i], states[0].data(), states[1].data());
      KavrelSpl_MergeBandsQmf(&low[i], &high[i], &merged[2 * i], states[2].data(),
                              states[3].data());
    }
    // The first half, with the filters' settling in it, is cut off, so the measurements see a
    // steady tone.
    for (Samples* signal : {&low, &high, &merged}) {
      signal->erase(signal->begin(), signal->begin() + static_cast<int>(signal->size() / 2));
    }
  }

  Samples low;
  Samples high;
  Samples merged;
};

TEST(BandSplit, ATonesBandGetsAllOfItAndMergingRestoresIt) {
  for (const double toneHz : {300, 1000, 3000, 5000, 6000, 7000, 9000, 10000, 12000, 15000}) {
    const Samples tone = Tone(toneHz, 32000, 6400, 20000);
    const SplitAndMerged bands(tone);
    // At 32 kHz the signal reaches up to 16000 Hz, and the two bands meet in the middle.
    const bool isLow = toneHz < 8000;
    EXPECT_NEAR(LevelDb(isLow ? bands.low : bands.high), LevelDb(tone), 0.1) << toneHz;
    EXPECT_LT(LevelDb(isLow ? bands.high : bands.low), LevelDb(tone) - 55) << toneHz;
    EXPECT_NEAR(ToneAmplitude(bands.merged, toneHz, 32000), 20000, 20) << toneHz;
    EXPECT_GT(ToneSnrDb(bands.merged, toneHz, 32000), 80) << toneHz;
  }
}

}  // namespace
}  // namespace kavrel::test
