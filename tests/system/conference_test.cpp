// Several calls mixed at one speaker.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "support/files.h"
#include "support/measures.h"
#include "system/listening.h"

namespace kavrel::test {
namespace {

constexpr int kRateHz = 16000;

TEST(Conference, OfFourLoudTonesOnePannedTheThreeLoudestAreHeardWithoutWrapping) {
  struct Talking {
    double toneHz;
    double amplitude;
  };
  // The three loudest add up to more than full scale. Panning halves the energy of one of them.
  // Loudness counts only among those who seem to talk, and the voice detector takes a pure tone in
  // the middle of one of its bands, such as 730 Hz, for noise.
  constexpr std::array<Talking, 4> kTalkers = {
      {{310, 13000}, {470, 7000}, {970, 12500}, {1130, 12000}}};
  constexpr int kQuietest = 1;
  constexpr int kPanned = 2;

  std::array<MemoryStream, kTalkers.size()> tones;
  Samples mix;
  Tap speaker([&](int, SampleView samples, bool stereo) {
    if (stereo) Append(mix, samples);
  });
  TwoEngineCall call;
  // Panning needs a device that can play stereo: the card in place of the dummy.
  call.bob.Must(call.bob.base.Terminate());
  call.bob.Must(call.bob.base.DeRegisterAudioDeviceModule());
  call.bob.Must(call.bob.base.Init());
  for (const Talking& talker : kTalkers) {
    const int channel = call.Connect(call.alice.Codec("L16", kRateHz));
    tones[channel].bytes = ToPcm(Tone(talker.toneHz, kRateHz, 3 * kRateHz, talker.amplitude));
    ASSERT_EQ(call.alice.file.StartPlayingFileAsMicrophone(channel, &tones[channel]), 0);
  }
  ASSERT_EQ(call.bob.volume.SetOutputVolumePan(kPanned, 1, 0), 0);
  call.Listen(1000);
  ASSERT_EQ(call.bob.media.RegisterExternalMediaProcessing(0, kProcessMixedPlayout, speaker), 0);
  const Samples mono = call.Listen(1000);

  ASSERT_EQ(mix.size(), 2U * kRateHz);
  const Samples left = ChannelOf(mix, 0);
  const Samples right = ChannelOf(mix, 1);
  for (int channel = 0; channel < std::ssize(kTalkers); ++channel) {
    const auto [toneHz, amplitude] = kTalkers[channel];
    const double onLeft = channel == kQuietest ? 0 : amplitude;
    const double onRight = channel == kPanned ? 0 : onLeft;
    EXPECT_NEAR(ToneAmplitude(left, toneHz, kRateHz), onLeft, 300) << toneHz;
    EXPECT_NEAR(ToneAmplitude(right, toneHz, kRateHz), onRight, 300) << toneHz;
    EXPECT_NEAR(ToneAmplitude(mono, toneHz, kRateHz), (onLeft + onRight) / 2, 300) << toneHz;
  }
  EXPECT_EQ(std::ranges::max(left), INT16_MAX);
  EXPECT_LT(LargestStep(left), 12000);
}

}  // namespace
}  // namespace kavrel::test
