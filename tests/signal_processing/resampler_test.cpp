/*
 * Checks sample-rate conversion through Resampler's public calls, with synthetic signals that are
 * measured or compared after conversion. The parameterised tests run once for each entry of the
 * ratio table, and their conversions begin with a new Resampler, so that every result is a stream
 * starting from rest. A helper turns a refused push into an empty result, on which the tests of
 * refusal build. Comparisons are exact where chunking, a refused push or a reset that is not
 * needed must leave the filter history alone.
 */
#include "signal_processing/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/measures.h"
#include "support/signals.h"

namespace kavrel::test {
namespace {

// A push must bring a whole number of `multiple` samples per channel; entries with 1 skip the
// check for refused lengths.
struct Rates {
  int inHz;
  int outHz;
  int multiple;
};

constexpr Rates kEveryRatio[] = {
    {16000, 16000, 1},   {8000, 16000, 1},    {16000, 48000, 160}, {8000, 32000, 1},
    {8000, 48000, 80},   {32000, 48000, 160}, {8000, 44000, 80},   {16000, 44000, 80},
    {32000, 44000, 160}, {22000, 32000, 110}, {11000, 32000, 110}, {16000, 8000, 1},
    {48000, 16000, 480}, {32000, 8000, 1},    {48000, 8000, 480},  {48000, 32000, 240},
    {44000, 8000, 220},  {44000, 16000, 220}, {44000, 32000, 220}};

// What one Push gives; empty if it fails.
Samples Push(Resampler& resampler, SampleView in, int room = 100000) {
  Samples out(room);
  int length = 0;
  if (resampler.Push(in.data(), static_cast<int>(in.size()), out.data(), room, length) != 0)
    return {};
  out.resize(length);
  return out;
}

// Without the filters' settling time.
SampleView Settled(const Samples& signal) { return SampleView(signal).last(signal.size() / 2); }

class ResamplerRatio : public ::testing::TestWithParam<Rates> {
 protected:
  Samples Convert(SampleView in, int type = kResamplerMono) const {
    Resampler resampler(_inHz, _outHz, type);
    return Push(resampler, in);
  }

  const int _inHz = GetParam().inHz;
  const int _outHz = GetParam().outHz;
  // Reads _inHz, so it must stay declared after it. A fifth of a second is a whole number of
  // multiples for every entry, such as 9600 = 20 * 480 at 48000 Hz.
  const size_t _length = _inHz / 5;
};

TEST_P(ResamplerRatio, AToneKeepsItsLevelAndPurity) {
  const Samples out = Convert(Tone(1000, _inHz, _length, 20000));
  ASSERT_EQ(out.size(), static_cast<size_t>(_outHz / 5));
  EXPECT_NEAR(20 * std::log10(ToneAmplitude(Settled(out), 1000, _outHz) / 20000), 0, 0.1);
  EXPECT_GT(ToneSnrDb(Settled(out), 1000, _outHz), 70);
}

// The filters' transition band ends at 1.15 times the new Nyquist frequency.
TEST(Resampler, AliasesAre70DbDown) {
  for (const Rates& rates : kEveryRatio) {
    // From 48000 to 16000 the tones run from 9200 Hz in steps of 190 up to 24000. Where the output
    // rate is not below the input rate, the start already lies above the input's Nyquist frequency
    // and the loop does nothing.
    for (double toneHz = 0.575 * rates.outHz; toneHz < rates.inHz / 2.0; toneHz += 190) {
      const Samples tone = Tone(toneHz, rates.inHz, rates.inHz / 10, 30000);
      Resampler resampler(rates.inHz, rates.outHz, kResamplerMono);
      const Samples out = Push(resampler, tone, rates.outHz / 10);
      ASSERT_FALSE(out.empty());
      ASSERT_LT(LevelDb(Settled(out)), LevelDb(tone) - 70)
          << toneHz << " Hz from " << rates.inHz << " to " << rates.outHz;
    }
  }
}

TEST_P(ResamplerRatio, ChunkedStereoEqualsTwoWholeMonos) {
  const Samples left = WhiteNoise(1, _length, 12000);
  const Samples right = Sweep(50, _inHz / 2.0, _inHz, _length, 30000);
  const Samples stereo = Interleaved(left, right);
  const Samples expected = Interleaved(Convert(left), Convert(right));
  EXPECT_EQ(Convert(stereo, kResamplerStereo), expected);

  Resampler resampler(_inHz, _outHz, kResamplerStereo);
  Samples chunked;
  // At least four frames of two channels, since 32000 to 8000 makes one output frame from four.
  // For 48000 to 16000 a chunk is 960 interleaved samples and gives 320. The chunk divides the
  // signal at every ratio, so no subspan runs past the end.
  const size_t chunk = 2 * std::max(GetParam().multiple, 4);
  for (size_t i = 0; i < stereo.size(); i += chunk) {
    const Samples out = Push(resampler, SampleView(stereo).subspan(i, chunk), 1000);
    chunked.insert(chunked.end(), out.begin(), out.end());
  }
  EXPECT_EQ(chunked, expected);
}

TEST_P(ResamplerRatio, ARefusedPushLeavesTheStreamAlone) {
  const Samples in = WhiteNoise(1, _inHz / 100, 5000);
  const int room = _outHz / 100;
  Resampler resampler(_inHz, _outHz, kResamplerMono);
  EXPECT_TRUE(Push(resampler, in, room - 1).empty());
  if (const int multiple = GetParam().multiple; multiple > 1) {
    EXPECT_TRUE(Push(resampler, SampleView(in).first(multiple / 2)).empty());
  }
  Samples out(room);
  int length = 0;
  EXPECT_EQ(resampler.Push(in.data(), -_inHz / 100, out.data(), room, length), -1);
  // The accepted push must equal that of a new resampler, which it would not if a refused one had
  // moved the filters on.
  EXPECT_EQ(Push(resampler, in, room), Convert(in));
}

// The same wave at a quarter of the level overloads nothing, so four times its output is what the
// filters should give. Chains clip between their stages too, which leaves a difference, but far
// less than the 33000 or more of a wrap.
TEST_P(ResamplerRatio, AFullScaleSquareWaveClipsAndNeverWraps) {
  for (const double toneHz : {100, 1000, 3100}) {
    const Samples loud = FullScaleSquare(toneHz, _inHz, _length);
    const Samples out = Convert(loud);
    const Samples expected = Scaled(Convert(Scaled(loud, -12)), 12);
    int worst = 0;
    for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::abs(out[i] - expected[i]));
    EXPECT_LT(worst, 24000) << toneHz << " Hz";
  }
}

INSTANTIATE_TEST_SUITE_P(All, ResamplerRatio, ::testing::ValuesIn(kEveryRatio),
                         [](const auto& test) {
                           return std::to_string(test.param.inHz) + "To" +
                                  std::to_string(test.param.outHz);
                         });

TEST(Resampler, AnUnsupportedConfigurationRefusesToPush) {
  const Samples in(1760, 1000);
  Resampler resampler;
  EXPECT_TRUE(Push(resampler, in).empty());
  for (const auto& [inHz, outHz] : {std::pair{44100, 48000},
                                    {8000, 40000},
                                    {32000, 22000},
                                    {32000, 11000},
                                    {0, 0},
                                    {8000, 0},
                                    {-8000, -8000}}) {
    // A working configuration comes first, so that the empty push below shows the failed Reset has
    // put it out of use. ResetIfNeeded must then fail for the same rates too, instead of taking
    // them as already set.
    ASSERT_EQ(resampler.Reset(8000, 8000, kResamplerMono), 0);
    EXPECT_EQ(resampler.Reset(inHz, outHz, kResamplerMono), -1) << inHz << " to " << outHz;
    EXPECT_TRUE(Push(resampler, in).empty());
    EXPECT_EQ(resampler.ResetIfNeeded(inHz, outHz, kResamplerMono), -1);
  }
  EXPECT_EQ(resampler.Reset(8000, 8000, kResamplerMono | 1), 0);
  EXPECT_TRUE(Push(resampler, in).empty());
  EXPECT_EQ(resampler.Reset(8000, 8000, kResamplerStereo), 0);
  // Three samples are not whole stereo frames. 1760 are, and equal rates copy them unchanged.
  EXPECT_TRUE(Push(resampler, SampleView(in).first(3)).empty());
  EXPECT_EQ(Push(resampler, in), in);
}

TEST(Resampler, ResetIfNeededKeepsTheHistoryWhileTheKilohertzStay) {
  const Samples in = WhiteNoise(1, 440, 5000);
  Resampler resampler(44000, 16000, kResamplerMono);
  const Samples first = Push(resampler, in);
  // The copy carries the filter history, so it shows what an unbroken stream gives next.
  Resampler undisturbed = resampler;
  // 44100 / 1000 and 44000 / 1000 are both 44, so nothing is reset.
  EXPECT_EQ(resampler.ResetIfNeeded(44100, 16000, kResamplerMono), 0);
  EXPECT_EQ(Push(resampler, in), Push(undisturbed, in));

  // A change of type does clear the history: both channels repeat the very first output.
  EXPECT_EQ(resampler.ResetIfNeeded(44000, 16000, kResamplerStereo), 0);
  EXPECT_EQ(Push(resampler, Interleaved(in, in)), Interleaved(first, first));
}

}  // namespace
}  // namespace kavrel::test
