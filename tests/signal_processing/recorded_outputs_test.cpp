// The fixed-point code must give the very samples that it gave when these fingerprints were taken,
// however it is rearranged for speed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "recorded_signals.h"
#include "signal_processing/resampler.h"
#include "signal_processing/resampling/half_band.h"
#include "signal_processing/vad.h"

namespace kavrel::test {
namespace {

// One rate conversion and the value that its output must hash to.
struct Conversion {
  int inHz;
  int outHz;
  uint64_t fingerprint;  ///< Of all three signals, in turn.
};

// Every supported ratio, at rates that show it.
constexpr std::array<Conversion, 19> kConversions{{
    {16000, 16000, 0x80EB489FF39273B3}, {8000, 16000, 0xD35D370C1548BC1E},
    {16000, 48000, 0x7E448AA325C19299}, {8000, 32000, 0x6FBA11A56138D1F4},
    {8000, 48000, 0xCEBC8357D022F146},  {32000, 48000, 0x0EB74D1BE89664F5},
    {8000, 44000, 0x349CDBEC671FDD95},  {16000, 44000, 0x1CA7E3FA90E01669},
    {32000, 44000, 0xAE638DF196FAF540}, {22000, 32000, 0x6B634D5EA096E28C},
    {11000, 32000, 0x81FB1182C83DD726}, {16000, 8000, 0xD92ABCD5D7D7FA7A},
    {48000, 16000, 0x530EEEA027124D36}, {32000, 8000, 0xCB3644EEC5A4306A},
    {48000, 8000, 0x25CF316167E97681},  {48000, 32000, 0xBF3AC3CF6BCC20E3},
    {44000, 8000, 0x50140293CD4F7DDB},  {44000, 16000, 0xF27A7A8E8876BD7D},
    {44000, 32000, 0xD408A2A834AE47C2},
}};

// Prints 18 characters in the form used in the tables, so a failure shows a value that can be
// compared with them. The returned string copies the text before the array goes away.
std::string Hex(uint64_t value) {
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "0x%016llX", static_cast<unsigned long long>(value));
  return text.data();
}

// One fingerprint runs through all signals, so their order counts too. A failure names the
// conversion but not the signal.
TEST(RecordedOutputsTest, ResamplerKeepsItsOutputs) {
  const auto signals = RecordedSignals();
  for (const Conversion& conversion : kConversions) {
    Fingerprint fingerprint;
    for (const RecordedSignal& signal : signals) {
      // A new resampler for each signal, so that no filter state carries over from the one before.
      Resampler resampler(conversion.inHz, conversion.outHz, kResamplerMono);
      // 10 ms of input: 440 samples at 44000 Hz. The output array holds 480, which is 10 ms at
      // 48000 Hz, the highest rate in the table. A tail shorter than a frame is left out.
      const auto frame = static_cast<size_t>(conversion.inHz / 100);
      std::array<int16_t, 480> out{};
      for (size_t i = 0; i + frame <= signal.samples.size(); i += frame) {
        int written = 0;
        ASSERT_EQ(resampler.Push(&signal.samples[i], static_cast<int>(frame), out.data(),
                                 std::ssize(out), written),
                  0);
        // Adds just what was written, so a wrong count changes the fingerprint as well.
        fingerprint.Add(std::span(out).first(static_cast<size_t>(written)));
      }
    }
    EXPECT_EQ(Hex(fingerprint.Value()), Hex(conversion.fingerprint))
        << conversion.inHz << " to " << conversion.outHz << " Hz";
  }
}

TEST(RecordedOutputsTest, StereoResamplingKeepsItsOutputs) {
  const auto signals = RecordedSignals();
  Fingerprint fingerprint;
  for (const auto& [inHz, outHz] : {std::pair{48000, 16000}, std::pair{16000, 48000}}) {
    Resampler resampler(inHz, outHz, kResamplerStereo);
    const Samples stereo = Interleaved(signals[0].samples, signals[2].samples);
    // Frame lengths count the values of both channels: 48000 Hz gives 480 pairs, or 960 values.
    // The output array is sized for the same rate.
    const auto frame = static_cast<size_t>(inHz / 100 * 2);
    std::array<int16_t, 960> out{};
    for (size_t i = 0; i + frame <= stereo.size(); i += frame) {
      int written = 0;
      ASSERT_EQ(
          resampler.Push(&stereo[i], static_cast<int>(frame), out.data(), std::ssize(out), written),
          0);
      fingerprint.Add(std::span(out).first(static_cast<size_t>(written)));
    }
  }
  // A single value covers both directions, down first and then up.
  EXPECT_EQ(Hex(fingerprint.Value()), Hex(0x4ED53FD8FB8F7EAB));
}

TEST(RecordedOutputsTest, HalvingAndBandSplittingKeepTheirOutputs) {
  Fingerprint halved;
  Fingerprint split;
  for (const RecordedSignal& signal : RecordedSignals()) {
    // Cleared for each signal but kept from block to block, because the filter carries on where
    // the last 320 samples ended.
    std::array<int32_t, 8> state{};
    std::array<int16_t, 160> out{};
    for (size_t i = 0; i + 320 <= signal.samples.size(); i += 320) {
      KavrelSpl_DownsampleBy2(&signal.samples[i], 320, out.data(), state.data());
      halved.Add(out);
    }

    const Samples wide = Stretched(signal.samples, 2);
    // Two states belong to splitting and two to merging. They must not be shared, since each
    // remembers the past of its own band or branch.
    std::array<QmfFilterState, 4> states{};
    std::array<int16_t, 160> low{};
    std::array<int16_t, 160> high{};
    std::array<int16_t, 320> merged{};
    for (size_t i = 0; i + 320 <= wide.size(); i += 320) {
      KavrelSpl_SplitBandsQmf(&wide[i], low.data(), high.data(), states[0].data(),
                              states[1].data());
      // Merges the bands just split, so a change in splitting shows in merged too. The bands are
      // added on their own as well.
      KavrelSpl_MergeBandsQmf(low.data(), high.data(), merged.data(), states[2].data(),
                              states[3].data());
      split.Add(low);
      split.Add(high);
      split.Add(merged);
    }
  }
  // The same value as for 16000 to 8000 in kConversions: both ways of halving must give the same
  // samples, although the block lengths differ.
  EXPECT_EQ(Hex(halved.Value()), Hex(0xD92ABCD5D7D7FA7A));
  EXPECT_EQ(Hex(split.Value()), Hex(0xB20C51AA6FCE1621));
}

TEST(RecordedOutputsTest, VoiceActivityDetectorKeepsItsDecisions) {
  const auto signals = RecordedSignals();
  // One value for each rate, in the order of the rates in the loop below.
  constexpr std::array<uint64_t, 3> kExpected{0x920C294DAA73A5E5, 0x75942DDC2F754225,
                                              0x712946D4A09D56E4};
  for (size_t r = 0; r < kExpected.size(); ++r) {
    const int rateHz = std::array{8000, 16000, 32000}[r];
    // Covers all four modes and all signals at one rate.
    Fingerprint fingerprint;
    for (int16_t mode = 0; mode < 4; ++mode) {
      for (const RecordedSignal& signal : signals) {
        // Uses the signals as they are for 16000 Hz, and halves or stretches them for the other
        // two rates.
        const Samples samples = rateHz == 8000    ? Halved(signal.samples)
                                : rateHz == 32000 ? Stretched(signal.samples, 2)
                                                  : signal.samples;
        // Each mode and signal gets a fresh detector, as its decisions depend on what it heard
        // before. It is initialised before the mode is set.
        VadInst* vad = nullptr;
        ASSERT_EQ(KavrelVad_Create(&vad), 0);
        ASSERT_EQ(KavrelVad_Init(vad), 0);
        ASSERT_EQ(KavrelVad_SetMode(vad, mode), 0);
        // 10, 20 and 30 ms frames in turn.
        for (size_t i = 0, ms = 10; i + rateHz / 1000 * ms <= samples.size();
             i += rateHz / 1000 * ms, ms = ms % 30 + 10) {
          // At 16000 Hz the lengths are 160, 320 and 480 samples, then 160 again, since 30 % 30 +
          // 10 is 10. The loop moves i by the length just used before it changes ms; the other way
          // round, frames would overlap or leave gaps.
          fingerprint.Add(KavrelVad_Process(vad, static_cast<int16_t>(rateHz), &samples[i],
                                            static_cast<int16_t>(rateHz / 1000 * ms)));
        }
        KavrelVad_Free(vad);
      }
    }
    EXPECT_EQ(Hex(fingerprint.Value()), Hex(kExpected[r])) << rateHz << " Hz";
  }
}

}  // namespace
}  // namespace kavrel::test
