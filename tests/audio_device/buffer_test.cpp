/*
 * Sends known samples through an AudioDeviceBuffer that is connected to a scripted engine, and
 * checks what comes out at the other end. Recording takes two calls, one to set a block and one to
 * deliver it, and so does playout, with a request and then a fetch. Many checks concern the second
 * call after the first was refused or came up short. Behave changes how the engine answers until
 * it is called again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audio_device/audio_device_buffer.h"
#include "support/trace_capture.h"
#include "test_engine.h"

namespace kavrel::test {
namespace {

using ::testing::Each;

class DeviceBuffer : public ::testing::Test {
 protected:
  DeviceBuffer() {
    Counter().Fill(stereo, 2);
    buffer.RegisterAudioCallback(&engine);
    buffer.SetRecordingSampleRate(48000);
    buffer.SetPlayoutSampleRate(48000);
    buffer.SetRecordingChannels(2);
    buffer.SetPlayoutChannels(2);
  }

  /// The samples that reach the engine from one block of `stereo`.
  Samples Deliver() {
    // The log grows over the whole test, so only what follows this position belongs to the new
    // block.
    const size_t before = engine.Seen().recorded.size();
    EXPECT_EQ(buffer.SetRecordedBuffer(stereo, 480), 0);
    EXPECT_EQ(buffer.DeliverRecordedData(), 0);
    const TestEngine::Log log = engine.Seen();
    EXPECT_EQ(log.recordedBlocks.back().frameBytes, 2 * log.recordedBlocks.back().channels);
    return {log.recorded.begin() + static_cast<ptrdiff_t>(before), log.recorded.end()};
  }

  Samples Play() {
    // The filler of 99 makes sure that silence was really written and not just left over.
    Samples block(960, 99);
    buffer.GetPlayoutData(block);
    return block;
  }

  Samples stereo = Samples(960);
  // The engine is declared before the buffer and so outlives it, since the buffer is given its
  // address.
  TestEngine engine;
  AudioDeviceBuffer buffer;
};

TEST_F(DeviceBuffer, PicksAChannelWhicheverWayRoundTheFormatIsSet) {
  EXPECT_EQ(Deliver(), stereo);
  EXPECT_EQ(buffer.SetRecordingChannel(Adm::kChannelRight), 0);
  EXPECT_EQ(Deliver(), ChannelOf(stereo, 1));
  EXPECT_EQ(buffer.SetRecordingChannel(Adm::kChannelLeft), 0);
  // Setting the channel count again must not undo the choice of channel made before it.
  buffer.SetRecordingChannels(2);
  EXPECT_EQ(Deliver(), ChannelOf(stereo, 0));

  buffer.SetRecordingChannels(1);
  stereo.resize(480);
  EXPECT_EQ(Deliver(), stereo);
  EXPECT_EQ(buffer.SetRecordingChannel(Adm::kChannelLeft), -1);
  // Starts with a different value, so that kChannelBoth can only have come from the buffer.
  Adm::ChannelType channel = Adm::kChannelLeft;
  buffer.RecordingChannel(channel);
  EXPECT_EQ(channel, Adm::kChannelBoth);
}

TEST_F(DeviceBuffer, ARefusedBlockLeavesNothingToDeliverOrPlay) {
  Deliver();
  // The size fits 481 stereo frames, but 10 ms at 48000 is 480. The block delivered before must
  // not go out again.
  EXPECT_EQ(buffer.SetRecordedBuffer(Samples(962), 481), -1);
  EXPECT_EQ(buffer.DeliverRecordedData(), -1);
  EXPECT_EQ(buffer.SetRecordedBuffer(Samples(958), 480), -1);

  EXPECT_EQ(buffer.RequestPlayoutData(480), 480);
  // At four bytes a frame, 0x40000001 frames would wrap to 4 bytes in 32 bits and seem to fit.
  for (const uint32_t frames : {481U, 0x40000001U})
    EXPECT_EQ(buffer.RequestPlayoutData(frames), -1);
  EXPECT_THAT(Play(), Each(0));
  buffer.SetPlayoutSampleRate(0);
  EXPECT_EQ(buffer.RequestPlayoutData(480), -1);

  EXPECT_EQ(engine.RecordedBlocks(), 1U);
  EXPECT_EQ(engine.PlayedBlocks(), 1U);
}

TEST_F(DeviceBuffer, WhatTheEngineDoesNotSupplyPlaysAsSilence) {
  EXPECT_EQ(buffer.RequestPlayoutData(480), 480);
  EXPECT_EQ(Play(), stereo);

  engine.Behave({.missingFrames = 80});
  EXPECT_EQ(buffer.RequestPlayoutData(480), 400);
  Samples block(960);
  // The fetch still returns all 480 frames. The 400 supplied fill 800 samples, and the rest is
  // silence.
  EXPECT_EQ(buffer.GetPlayoutData(block), 480);
  EXPECT_EQ(block[798], 880);
  EXPECT_THAT(Samples(block.begin() + 800, block.end()), Each(0));

  engine.Behave({.result = 1});
  EXPECT_EQ(buffer.RequestPlayoutData(480), 0);
  EXPECT_THAT(Play(), Each(0));

  engine.Behave({});
  EXPECT_EQ(buffer.RequestPlayoutData(480), 480);
  // A good block was requested just before, so stale data would be heard here.
  buffer.RegisterAudioCallback(nullptr);
  EXPECT_EQ(buffer.RequestPlayoutData(480), 0);
  EXPECT_THAT(Play(), Each(0));
  EXPECT_EQ(buffer.SetRecordedBuffer(stereo, 480), 0);
  EXPECT_EQ(buffer.DeliverRecordedData(), 0);
}

TEST_F(DeviceBuffer, LevelsAndDelaysTravelWithTheBlock) {
  const TraceCapture trace(kTraceWarning);
  buffer.SetCurrentMicLevel(90);
  buffer.SetVQEData(150, 150, 0);
  buffer.SetVQEData(151, 150, -3);
  EXPECT_THAT(trace.WaitFor("too long delay"), ::testing::HasSubstr("(play:151 rec:150)"));

  engine.Behave({.newMicLevel = 120});
  Deliver();
  const TestEngine::Block block = engine.Seen().recordedBlocks.back();
  // The delay is the sum 151 + 150, and the level is the 90 set earlier, not the engine's answer
  // of 120.
  EXPECT_EQ(std::tuple(block.delayMs, block.drift, block.micLevel), std::tuple(301U, -3, 90U));
  EXPECT_EQ(buffer.NewMicLevel(), 120U);

  engine.Behave({.result = -1, .newMicLevel = 5});
  Deliver();
  // A failed delivery keeps the last level and ignores the 5; a successful one without a level
  // sets it to 0.
  EXPECT_EQ(buffer.NewMicLevel(), 120U);
  engine.Behave({});
  Deliver();
  EXPECT_EQ(buffer.NewMicLevel(), 0U);
}

}  // namespace
}  // namespace kavrel::test
