// The send side over time: frame dropping, loss protection and quality modes.
#include <gtest/gtest.h>
#include <win32_control.h>

#include "video_coding/video_rig.h"

namespace kavrel::test {
namespace {

// Drives the module with simulated time. The scripted encoder produces frames from the rate it is
// told, times `overspend`, and the rig records the frames, rates, protection and modes that come
// out.
class VideoRateControlTest : public testing::Test {
 protected:
  VideoRateControlTest() {
    EXPECT_EQ(module.RegisterExternalEncoder(&encoder, 120, false), 0);
    Open(352, 288);
  }

  void Open(uint16_t width, uint16_t height) {
    // Takes the channel's present rate as the codec's start rate. Registering also switches the
    // frame dropper back on.
    const VideoCodec codec = Settings(kVideoCodecVP8, width, height, channelKbit);
    ASSERT_EQ(module.RegisterSendCodec(&codec, 1, 1400), kVideoOk);
  }

  /// Sends for so long, with a report from the channel every second. Returns the kbit/s sent.
  double Run(int seconds) {
    // Only frames sent from here on count towards the returned rate. Other records, such as the
    // modes, are kept between runs.
    rig.sent.clear();
    for (int second = 0; second < seconds; ++second) {
      for (uint32_t ms = 0; ms < 1000; ms += kFrameMs) {
        clock.Advance(kFrameMs);
        EXPECT_EQ(module.AddVideoFrame({}, content ? &*content : nullptr), 0);
      }
      // The report closes each second, so a changed loss, round trip or channel rate takes effect
      // only after that second's frames.
      EXPECT_EQ(module.SetChannelParameters(channelKbit, loss, rttMs), 0);
      EXPECT_EQ(module.Process(), kVideoOk);
    }
    double bytes = 0;
    for (const SentFrame& frame : rig.sent) bytes += static_cast<double>(frame.bytes.size());
    return bytes * 8 / 1000 / seconds;
  }

  // Declared first so that time is under control before the rig creates the module, and until
  // after it is gone.
  win32::SteppedClock clock;
  ScriptedEncoder encoder;
  VideoRig rig;
  VideoCodingModule& module = *rig.module;
  uint32_t channelKbit = 1000;
  uint8_t loss = 0;
  uint32_t rttMs = 50;
  std::optional<ContentMetrics> content;
};

TEST_F(VideoRateControlTest, DropperHoldsAnEncoderThatOverspendsToTheTarget) {
  for (const double overspend : {1.3, 2.0, 4.0}) {
    Open(352, 288);
    encoder.overspend = overspend;
    const double sentKbit = Run(10);
    RecordProperty("kbit/s at " + std::to_string(overspend), std::to_string(sentKbit));
    EXPECT_NEAR(sentKbit, 1000, 150) << overspend;
  }
  EXPECT_EQ(module.EnableFrameDropper(false), 0);
  // Without the dropper every frame goes out, so four times the 1000 kbit/s arrives in full.
  // Opening the codec again brings the dropper back.
  EXPECT_EQ(Run(2), 4000);
  Open(352, 288);
  EXPECT_LT(Run(2), 2000);
}

TEST_F(VideoRateControlTest, EncoderWithinItsRateLosesNoFrameEvenToAKeyFrame) {
  encoder.overspend = 0.9;
  Run(2);
  EXPECT_NEAR(rig.sendRates.first, 900, 40);
  EXPECT_EQ(rig.sendRates.second, 25u);
  // At 1000 kbit/s and 25 frames a second a frame's share is 40 kbit; this one key frame takes far
  // more. The exact 900 afterwards shows that no later frame was dropped to pay for it.
  encoder.overspend = 8;
  EXPECT_EQ(module.FrameTypeRequest(kVideoFrameKey), 0);
  EXPECT_EQ(module.AddVideoFrame({}), 0);
  encoder.overspend = 0.9;
  EXPECT_EQ(Run(5), 900);
}

TEST_F(VideoRateControlTest, ProtectionFollowsLossAndRoundTripTime) {
  EXPECT_EQ(module.SetVideoProtection(ProtectionFEC, true), 0);
  int lastFec = -1;
  for (const int step : {0, 10, 60}) {
    loss = static_cast<uint8_t>(step);
    Run(1);
    EXPECT_GT(rig.protection.deltaFec, lastFec);
    EXPECT_GE(rig.protection.keyFec, rig.protection.deltaFec);
    EXPECT_FALSE(rig.protection.nack);
    lastFec = rig.protection.deltaFec;
  }
  // Media and its protection share the channel: the encoder's rate plus the added 255ths must come
  // to 1000 again.
  EXPECT_NEAR(encoder.rateKbit * (1 + lastFec / 255.0), 1000, 5);

  loss = 0;
  // The highest loss is remembered for about 30 seconds. After 29 without loss the protection is
  // still there, and 2 seconds later it is gone.
  Run(29);
  EXPECT_GT(rig.protection.deltaFec, 0);
  Run(2);
  EXPECT_EQ(rig.protection.deltaFec, 0);
  EXPECT_EQ(module.Bitrate(), 1000);

  EXPECT_EQ(module.SetVideoProtection(ProtectionNackFEC, true), 0);
  loss = 51;
  Run(60);
  lastFec = -1;
  // The longer the round trip, the less a retransmission can help, so more is left to FEC at the
  // same loss of 51.
  for (const uint32_t step : {5, 35, 200}) {
    rttMs = step;
    Run(1);
    EXPECT_GT(rig.protection.deltaFec, lastFec);
    EXPECT_TRUE(rig.protection.nack);
    lastFec = rig.protection.deltaFec;
  }

  EXPECT_EQ(module.SetVideoProtection(ProtectionNack, true), 0);
  // Switching off a method that is not the current one changes nothing: retransmission stays on
  // and still takes its share, 1000 / 1.2 = 833 kbit/s for a loss of 0.2.
  EXPECT_EQ(module.SetVideoProtection(ProtectionFEC, false), 0);
  Run(1);
  EXPECT_EQ(rig.protection.keyFec, 0);
  EXPECT_EQ(module.Bitrate(), 833);
  EXPECT_EQ(module.SetVideoProtection(ProtectionNack, false), 0);
  Run(1);
  EXPECT_EQ(module.Bitrate(), 1000);
}

TEST_F(VideoRateControlTest, QualityModeFollowsTheRate) {
  using Modes = std::vector<VideoRig::Mode>;
  EXPECT_EQ(module.RegisterVideoQMCallback(&rig), 0);
  encoder.overspend = 0.9;  // only an encoder with something to spare is allowed back up
  content = {.motionMagnitude = 0.1f, .sourceWidth = 352, .sourceHeight = 288};
  Run(10);
  EXPECT_EQ(rig.modes, Modes());

  channelKbit = 200;
  Run(10);
  // Ten seconds at the low rate lead to a single change. Motion without detail gives up size and
  // keeps the frame rate.
  EXPECT_EQ(rig.modes, Modes({{26, 176, 144}}));
  // The module only proposes the mode. Here the test applies it, as an application would, before
  // the channel recovers and the full size is proposed again.
  Open(176, 144);
  channelKbit = 1000;
  Run(10);
  EXPECT_EQ(rig.modes, Modes({{26, 176, 144}, {26, 352, 288}}));

  rig.modes.clear();
  // Detail without motion gives up frame rate instead, from 26 to 13, and keeps the size.
  content = {.spatialError = 0.2f};
  channelKbit = 200;
  Run(10);
  channelKbit = 2000;
  Run(10);
  EXPECT_EQ(rig.modes, Modes({{13, 176, 144}, {50, 176, 144}}));

  // Neither a period without frames nor frames without metrics repeat or make a decision.
  rig.modes.clear();
  clock.Advance(10000);
  EXPECT_EQ(module.SetChannelParameters(50, 0, 0), 0);
  EXPECT_EQ(module.AddVideoFrame({}), 0);
  channelKbit = 50;
  Run(20);
  EXPECT_EQ(rig.modes, Modes());
}

}  // namespace
}  // namespace kavrel::test
