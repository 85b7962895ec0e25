// The tone generator, the level meter and the engine's other small parts.
#include <gmock/gmock.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/channel/delay_estimator.h"
#include "engine/mixer/audio_frame_operations.h"
#include "engine/mixer/audio_level.h"
#include "engine/mixer/dtmf_inband.h"
#include "engine/mixer/typing_detector.h"
#include "engine/usage_gate.h"
#include "engine/volume_scale.h"
#include "support/measures.h"
#include "support/wait.h"

namespace kavrel::engine {
namespace {

using test::Samples;
using testing::ElementsAre;

AudioFrame FrameOf(const Samples& samples, uint8_t channels, int rateHz = 8000) {
  AudioFrame frame;
  EXPECT_EQ(
      frame.UpdateFrame(0, 0, samples.data(), static_cast<uint16_t>(samples.size() / channels),
                        rateHz, kNormalSpeech, kVadUnknown, channels),
      0);
  return frame;
}

Samples Generate(DtmfInband& generator, int rateHz, int maxBlocks = 100, uint8_t channels = 1) {
  Samples tone;
  for (int block = 0; block < maxBlocks && generator.IsAddingTone(); ++block) {
    AudioFrame frame = FrameOf(Samples(rateHz / 100 * channels, 999), channels, rateHz);
    EXPECT_EQ(generator.Get10msTone(frame), 0);
    tone.insert(tone.end(), frame.Samples().begin(), frame.Samples().end());
  }
  return tone;
}

TEST(DtmfInband, EveryKeyHasItsTwoFrequenciesAtEveryRate) {
  constexpr int kLowHz[] = {941, 697, 697, 697, 770, 770, 770, 852,
                            852, 852, 941, 941, 697, 770, 852, 941};
  constexpr int kHighHz[] = {1336, 1209, 1336, 1477, 1209, 1336, 1477, 1209,
                             1336, 1477, 1209, 1477, 1633, 1633, 1633, 1633};
  for (const int rateHz : {8000, 16000, 32000}) {
    for (int code = 0; code <= kMaxDtmfCode; ++code) {
      SCOPED_TRACE(testing::Message() << "code " << code << " at " << rateHz);
      const int attenuationDb = code * 36 / kMaxDtmfCode;
      DtmfInband generator(0);
      ASSERT_EQ(generator.AddTone(code, 95, attenuationDb), 0);
      const Samples tone = Generate(generator, rateHz);
      ASSERT_EQ(std::ssize(tone), rateHz / 10);
      const double high = 16141 * std::pow(10, -attenuationDb / 20.0);
      EXPECT_NEAR(test::ToneAmplitude(tone, kHighHz[code], rateHz), high, 0.02 * high);
      EXPECT_NEAR(test::ToneAmplitude(tone, kLowHz[code], rateHz), high / std::sqrt(2),
                  0.02 * high);
    }
  }
}

TEST(DtmfInband, RefusesWhatItCannotMake) {
  DtmfInband generator(0);
  EXPECT_EQ(generator.AddTone(16, 100, 0), -1);
  EXPECT_EQ(generator.AddTone(1, 100, 37), -1);
  EXPECT_EQ(generator.StartTone(1, -1), -1);
  EXPECT_FALSE(generator.IsAddingTone());
  ASSERT_EQ(generator.AddTone(1, 100, 0), 0);
  EXPECT_EQ(generator.StartTone(2, 0), -1);
  AudioFrame at48kHz = FrameOf(Samples(480), 1, 48000);
  EXPECT_EQ(generator.Get10msTone(at48kHz), -1);
}

TEST(DtmfInband, AContinuousToneStopsAtOnceEvenAfterATimedToneAndAChangeOfRate) {
  DtmfInband generator(0);
  ASSERT_EQ(generator.AddTone(1, 500, 0), 0);
  Generate(generator, 8000);
  ASSERT_EQ(generator.StartTone(2, 0), 0);
  const Samples stereo = Generate(generator, 16000, /*maxBlocks=*/3, /*channels=*/2);
  EXPECT_GT(test::Rms(test::ChannelOf(stereo, 0)), 10000);
  EXPECT_EQ(test::ChannelOf(stereo, 1), Samples(480, 0));
  generator.StopTone();
  EXPECT_FALSE(generator.IsAddingTone());
}

TEST(DtmfInbandQueue, HoldsTwentyTonesOfAnyLengthInOrder) {
  DtmfInbandQueue queue(0);
  ASSERT_EQ(queue.AddDtmf({}), 0);
  queue.NextDtmf();
  for (uint8_t i = 0; i < 20; ++i) ASSERT_EQ(queue.AddDtmf({i, 60000, 3}), 0);
  EXPECT_EQ(queue.AddDtmf({}), -1);
  for (uint8_t i = 0; i < 20; ++i) {
    const auto tone = queue.NextDtmf();
    ASSERT_TRUE(tone);
    EXPECT_EQ(tone->eventCode, i);
    EXPECT_EQ(tone->lengthMs, 60000);
  }
  EXPECT_FALSE(queue.NextDtmf());
}

TEST(AudioLevel, HoldsThePeakAndDecays) {
  AudioLevel meter;
  const auto reading = [&](int16_t peak) {
    for (int block = 0; block < 11; ++block) meter.ComputeLevel(Samples{0, peak});
    return meter.Level();
  };
  EXPECT_EQ(reading(-20000), 8);
  EXPECT_EQ(meter.LevelFullRange(), 20000);
  for (const int level : {4, 1, 1, 0}) EXPECT_EQ(reading(0), level);
  EXPECT_EQ(reading(250), 0);
  EXPECT_EQ(reading(251), 1);
  EXPECT_EQ(reading(-32768), 9);
}

TEST(AudioFrameOperations, ConvertAndScaleWithoutWrapping) {
  AudioFrame frame = FrameOf({20000, -20001}, 1);
  EXPECT_EQ(AudioFrameOperations::Scale(1, 0, frame), -1);
  AudioFrameOperations::Pan(1, 0.5F, frame);
  EXPECT_THAT(frame.Samples(), ElementsAre(20000, 10000, -20001, -10000));
  AudioFrameOperations::AddToEveryChannel(Samples{15000, -15000}, frame);
  EXPECT_THAT(frame.Samples(), ElementsAre(32767, 25000, -32768, -25000));
  AudioFrameOperations::ScaleWithSat(2, frame);
  ASSERT_EQ(AudioFrameOperations::StereoToMono(frame), 0);
  EXPECT_THAT(frame.Samples(), ElementsAre(32766, -32768));

  AudioFrame tooLong = FrameOf(Samples(1920), 1);
  EXPECT_EQ(AudioFrameOperations::MonoToStereo(tooLong), -1);
}

TEST(TypingDetector, WarnsOnlyOfRepeatedKeysAtTheStartOfASound) {
  const auto warnsAfter = [](int sounds, int keyAtFrame, int pauseFrames) {
    TypingDetector detector;
    bool warned = false;
    for (int sound = 0; sound < sounds; ++sound) {
      for (int frame = 0; frame < 12; ++frame) warned |= detector.Update(true, frame == keyAtFrame);
      for (int frame = 0; frame < pauseFrames; ++frame) warned |= detector.Update(false, true);
    }
    return warned;
  };
  EXPECT_TRUE(warnsAfter(4, 0, 5));
  EXPECT_FALSE(warnsAfter(3, 0, 5));
  EXPECT_TRUE(warnsAfter(4, 9, 5));
  EXPECT_FALSE(warnsAfter(20, 10, 5));
  EXPECT_FALSE(warnsAfter(20, 0, 100));
}

TEST(DelayEstimator, AddsThePacketSpacingToTheAverageWait) {
  DelayEstimator estimator;
  EXPECT_EQ(estimator.DelayMs(), 20);
  uint32_t timestamp = 0xFFFFF000;
  for (uint16_t sequence = 1; sequence < 50; ++sequence, timestamp += 480) {
    ASSERT_TRUE(estimator.Update(timestamp, sequence, timestamp - 80 * 16, 16000));
  }
  EXPECT_EQ(estimator.DelayMs(), 30 + 80);
  // After a gap, and too late to be played: it counts as no wait and says nothing of the spacing.
  static_cast<void>(estimator.Update(timestamp + 480, 51, timestamp + 9999, 16000));
  EXPECT_EQ(estimator.DelayMs(), 30 + 70);
  EXPECT_FALSE(estimator.Update(1, 52, 0, 44100));
}

TEST(VolumeScale, SurvivesTheTripThroughAFinerDevice) {
  for (uint32_t volume = 0; volume <= kMaxVolume; ++volume) {
    ASSERT_EQ(FromDeviceVolume(ToDeviceVolume(volume, 65535), 65535), volume);
  }
  EXPECT_EQ(ToDeviceVolume(128, 65535), 32896U);
  EXPECT_EQ(FromDeviceVolume(5, 0), 0U);
}

TEST(UsageGate, TheOwnerWaitsForHoldersWhoAreNeverBlocked) {
  UsageGate gate;
  EXPECT_FALSE(gate.TryEnter());
  gate.Open();
  UsageGate::Pass held = gate.TryEnter();
  ASSERT_TRUE(held);

  std::atomic<bool> emptied = false;
  std::thread owner([&] {
    EXPECT_TRUE(gate.Close());
    gate.WaitUntilEmpty();
    emptied = true;
  });
  EXPECT_TRUE(test::WaitUntil([&] { return !gate.TryEnter(); }));
  EXPECT_FALSE(emptied);
  held.reset();
  owner.join();
  EXPECT_FALSE(gate.Close());
}

}  // namespace
}  // namespace kavrel::engine
