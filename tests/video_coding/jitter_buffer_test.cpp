// The video jitter buffer on its own.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "video_coding/jitter/jitter_buffer.h"

namespace kavrel::video {
namespace {

using Numbers = std::vector<uint16_t>;

// Bits to be combined for one packet. A bare packet has no payload but is still marked as a delta
// or key frame, whereas padding has the empty frame type.
enum Flags {
  kFirst = 1,
  kMarker = 2,
  kOnly = kFirst | kMarker,
  kKey = 4,
  kPadding = 8,
  kBare = 16
};

// Feeds packets by frame index and sequence number and reads frames back as short texts. Packet
// numbers run through the whole stream, so a number that is left out stands for a lost packet.
class VideoJitterBufferTest : public testing::Test {
 protected:
  VideoJitterBufferTest() { buffer.Start(); }

  /// A VP8 packet of frame `index`, whose one byte is its sequence number's lowest.
  static int32_t Put(JitterBuffer& into, int index, int number, int flags = 0) {
    const auto byte = static_cast<uint8_t>(number);
    RTPHeaderInfo info;
    info.header = {.markerBit = (flags & kMarker) != 0,
                   .sequenceNumber = static_cast<uint16_t>(number),
                   .timestamp = Timestamp(index)};
    info.frameType = flags & kKey ? kVideoFrameKey : kVideoFrameDelta;
    if (flags & kPadding) info.frameType = kFrameEmpty;
    info.type.Video = {.isFirstPacket = (flags & kFirst) != 0, .codec = kRTPVideoVP8};
    const VideoPacket packet({&byte, flags & (kPadding | kBare) ? 0u : 1u}, info);
    // The lock covers both calls, so no other thread can take or recycle the frame between finding
    // it and filling it.
    const ScopedLock lock = into.Hold();
    FrameBuffer* frame = nullptr;
    const int32_t result = into.GetFrame(packet, frame);
    // A negative result means that no frame was found and the pointer is still null, so it is
    // returned before the pointer is used.
    return result < 0 ? result : static_cast<int32_t>(into.InsertPacket(*frame, packet));
  }
  int32_t Put(int index, int number, int flags = 0) { return Put(buffer, index, number, flags); }

  // 3000 ticks are 33 ms at 90 kHz. Index -1 gives 997000, a frame older than frame 0.
  static uint32_t Timestamp(int index) { return 1000000 + 3000 * static_cast<uint32_t>(index); }

  /// Describes a frame by its packets and its flaws, and releases it.
  static std::string Describe(JitterBuffer& from, FrameBuffer* frame) {
    if (!frame) return "none";
    std::string text;
    for (const uint8_t byte : frame->buffer.Bytes()) text += std::to_string(byte) + " ";
    text += frame->completeFrame ? "complete" : "incomplete";
    if (frame->missingFrame) text += " after loss";
    // The text is finished first, because after the release the buffer may reuse the frame.
    from.ReleaseFrame(*frame);
    return text;
  }
  // Does not wait and takes only a complete frame that continues the sequence; the next helper
  // also accepts frames with gaps.
  std::string Complete() { return Describe(buffer, buffer.CompleteFrameForDecoding(0)); }
  std::string Overdue() { return Describe(buffer, buffer.FrameForDecoding()); }

  /// Frame 0 has been decoded, and `number` was its packet.
  void Begin(NackMode mode, int number = 0) {
    buffer.SetNackMode(mode);
    ASSERT_EQ(Put(0, number, kOnly | kKey), static_cast<int32_t>(InsertResult::kFirstPacket));
    ASSERT_NE(Complete(), "none");
  }

  JitterBuffer buffer{1, true};
};

TEST_F(VideoJitterBufferTest, OverdueFramesAreTrimmedAndMarked) {
  Begin(NackMode::kNone);
  Put(1, 1, kFirst);
  Put(1, 2);
  // Frame 1 is the newest and its marker has not come, so it may still grow and is not handed out
  // even as overdue.
  EXPECT_EQ(Overdue(), "none");
  Put(1, 4, kMarker);
  Put(3, 6, kOnly);
  Put(4, 7, kOnly);
  EXPECT_EQ(Complete(), "none");
  EXPECT_FALSE(buffer.CompleteSequenceWithNextFrame());
  // Packet 3 is missing, so packet 4 is of no use and is cut off. The frame now counts as decoded,
  // which makes the late packet 3 old.
  EXPECT_EQ(Overdue(), "1 2 incomplete");
  EXPECT_EQ(Put(1, 3), kVideoOldPacket);
  EXPECT_EQ(Complete(), "none");
  EXPECT_FALSE(buffer.CompleteSequenceWithNextFrame());
  // Packet 5, between frames 1 and 3, never came. Frame 3 is whole in itself but carries the mark
  // of the loss before it.
  EXPECT_EQ(Overdue(), "6 complete after loss");
  EXPECT_TRUE(buffer.CompleteSequenceWithNextFrame());
  EXPECT_EQ(Complete(), "7 complete");
}

TEST_F(VideoJitterBufferTest, RetransmittedFrameIsPreparedLikeAnyOther) {
  Begin(NackMode::kHybrid);
  Put(2, 4, kMarker | kKey);
  // The call also records what was asked for: packet 3, arriving next, makes its frame count as
  // retransmitted.
  EXPECT_EQ(buffer.NackList().sequenceNumbers, Numbers({1, 2, 3}));
  Put(2, 3, kFirst | kKey);
  buffer.SetRtt(100);
  // The complete key frame needs nothing from before it, so 1 and 2 are no longer requested.
  EXPECT_TRUE(buffer.NackList().sequenceNumbers.empty());
  FrameBuffer* const frame = buffer.FrameForDecoding();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->Retransmitted());
  EXPECT_EQ(frame->frameType, VideoFrameType::kKey);
  EXPECT_EQ(Describe(buffer, frame), "3 4 complete after loss");
}

TEST_F(VideoJitterBufferTest, OnlyAKeyFrameJumpsTheQueueWhileWaitingForRetransmissions) {
  Begin(NackMode::kInfinite);
  Put(2, 2, kOnly);
  // Packet 1 is missing and frame 2 depends on it, so in this mode the delta frame is held back
  // however late it is.
  EXPECT_EQ(Overdue(), "none");
  Put(3, 3, kOnly | kKey);
  Put(4, 4, kOnly);
  // The key frame can be decoded without packet 1, and frame 2 is passed over for good.
  EXPECT_EQ(Overdue(), "3 complete");
  EXPECT_EQ(Complete(), "4 complete");
}

TEST_F(VideoJitterBufferTest, PaddingKeepsTheSequenceWholeWhereverItFalls) {
  Begin(NackMode::kHybrid);
  // Each padding packet uses up a sequence number, so it has to be counted or the next frame would
  // seem to follow a loss. Numbers 1 to 9 are all sent, some out of order.
  Put(0, 1, kPadding);  // after its frame was decoded
  Put(1, 3, kPadding);  // before its frame's media
  Put(1, 4, kPadding);
  Put(1, 2, kOnly);
  Put(2, 6, kPadding);  // with no media at all
  Put(2, 5, kPadding);
  Put(3, 7, kOnly);
  Put(3, 8, kPadding);  // after its frame was complete
  Put(4, 9, kOnly);
  for (const char* expected : {"2 complete", "7 complete", "9 complete", "none"}) {
    EXPECT_EQ(Complete(), expected);
  }
  // Frame 2 had nothing but padding: it is neither left waiting nor counted among the three delta
  // frames.
  EXPECT_FALSE(buffer.NextTimestamp(0));
  EXPECT_EQ(buffer.FrameCounts().deltaFrames, 3u);
}

TEST_F(VideoJitterBufferTest, NextFrameStandsInForAMissingMarkerBitButNotForALostPacket) {
  Begin(NackMode::kNone);
  Put(1, 1, kFirst);
  Put(2, 2, kFirst);
  Put(2, 4, kPadding);
  Put(3, 5, kOnly);
  // Packet 2 starts a new frame right after packet 1, which proves that frame 1 ended there. Frame
  // 2 gets no such proof, because packet 3 is missing.
  EXPECT_EQ(Complete(), "1 complete");
  // The end of frame 1 is known only when frame 2 begins, 33 ms of media later, so the estimate
  // has to cover that interval too.
  EXPECT_GT(buffer.EstimatedJitterMs(), 33u + 10);
  EXPECT_EQ(Complete(), "none");
}

TEST_F(VideoJitterBufferTest, HybridModeGivesUpOnAKeyFrameWithNothingToAskFor) {
  Begin(NackMode::kHybrid, 65532);
  Put(1, 65534, kMarker);
  Put(2, 65535, kFirst | kKey);
  Put(2, 0, kKey);
  // No packet arrives between the two overdue reads, yet their answers differ: the list in between
  // finds only 65533 missing, which lies before the key frame and cannot help it.
  EXPECT_EQ(Overdue(), "none");
  EXPECT_EQ(buffer.NackList().sequenceNumbers, Numbers({65533}));
  // The bytes are the low halves of the numbers, so 65535 reads as 255, and the wrap to 0
  // continues the frame.
  EXPECT_EQ(Overdue(), "255 0 incomplete");
}

TEST_F(VideoJitterBufferTest, TooLongANackListRestartsFromAKeyFrameOrAsksForOne) {
  Begin(NackMode::kInfinite, 1000);
  Put(1, 1450, kOnly);
  // 1001 to 1449 are 449 numbers, still within the limit.
  EXPECT_EQ(buffer.NackList().sequenceNumbers.size(), 449u);
  Put(2, 1451, kOnly | kKey);
  // The stretch from 1000 to 1451 is now too long, but the waiting key frame offers a new start,
  // so none is requested. 1451 modulo 256 is 171.
  EXPECT_FALSE(buffer.NackList().keyFrameWanted);
  EXPECT_EQ(Complete(), "171 complete");

  Put(3, 1902, kOnly);
  // 1452 to 1901 are 450 numbers, one more than was accepted above, and no key frame is waiting.
  // The list then starts afresh from 1902.
  EXPECT_TRUE(buffer.NackList().keyFrameWanted);
  Put(4, 1904, kOnly);
  EXPECT_EQ(buffer.NackList().sequenceNumbers, Numbers({1903}));
}

TEST_F(VideoJitterBufferTest, FullBufferIsRecycledUpToAKeyFrame) {
  // Nothing is taken out while 101 frames go in, so the buffer has to make room by itself. It
  // gives up the frames before the key frame, where decoding can resume.
  for (int i = 0; i <= 100; ++i) EXPECT_GT(Put(i, i, kOnly | (i == 60 ? kKey : 0)), 0);
  EXPECT_EQ(Complete(), "60 complete");
  EXPECT_EQ(Complete(), "61 complete");
}

TEST_F(VideoJitterBufferTest, FailedFramesGiveTheirPlaceBack) {
  Begin(NackMode::kNone);
  Put(1, 1, kOnly);
  // If a failed frame kept its place, 150 rounds would fill the buffer. Number 2000 is too far
  // from 2 to fit in the same frame.
  for (int i = 0; i < 150; ++i) {
    Put(2, 2, kFirst);
    ASSERT_EQ(Put(2, 2000), static_cast<int32_t>(InsertResult::kNoRoom));
  }
  Put(2, 2, kOnly);
  for (const char* expected : {"1 complete", "2 complete", "none"}) EXPECT_EQ(Complete(), expected);
}

TEST_F(VideoJitterBufferTest, SenderThatStartsAgainEarlierIsFollowedInTheEnd) {
  for (const auto& [flags, patience] : {std::pair<int, int>{kOnly, 300}, {kOnly | kBare, 60}}) {
    Begin(NackMode::kNone);
    // The old packets are ignored up to the patience, and the next one clears the decoding state.
    // Packets without payload reach that point after 60 instead of 300. The clearing also lets the
    // second round begin with frame 0 again.
    for (int i = 0; i < patience; ++i) Put(-1, i, flags);
    EXPECT_EQ(buffer.LastDecodedTimestamp(), Timestamp(0));
    Put(-1, patience, flags);
    EXPECT_FALSE(buffer.LastDecodedTimestamp());
  }
}

TEST_F(VideoJitterBufferTest, FrameBeingDecodedSurvivesEverything) {
  JitterBuffer other(2, false);
  other.Start();
  Put(other, 5, 55, kOnly);
  Put(0, 7, kOnly);
  // The frame is held, as by a decoder, until the last line. Flushing, new packets, stopping and
  // copying must leave its bytes alone.
  FrameBuffer* const frame = buffer.CompleteFrameForDecoding(0);
  buffer.Flush();
  Put(1, 8, kOnly);
  buffer.Stop();
  EXPECT_EQ(Put(2, 9, kOnly), kVideoUninitialized);
  buffer.SetNackMode(NackMode::kInfinite);
  buffer.CopyFrom(other);
  EXPECT_EQ(buffer.GetNackMode(), NackMode::kInfinite);
  // The copy brings over frame 5 and makes the stopped buffer usable again, while the mode set
  // just before stays.
  EXPECT_EQ(Complete(), "55 complete");
  EXPECT_EQ(Describe(buffer, frame), "7 complete");
}

// Of 258 frames one is a key frame, and the 257 delta frames wrap to 1.
TEST_F(VideoJitterBufferTest, CountersWrapAfter255) {
  for (int i = 0; i < 258; ++i) {
    Put(i, i, kOnly | (i == 0 ? kKey : 0));
    Complete();
  }
  EXPECT_EQ(buffer.FrameCounts().keyFrames, 1u);
  EXPECT_EQ(buffer.FrameCounts().deltaFrames, 1u);
}

TEST_F(VideoJitterBufferTest, WaitsEndWithAPacketAFrameOrAStop) {
  constexpr uint32_t kHourMs = 3600000;
  // The hour is far longer than the test may run, so the wait can end only by the event. It does
  // not matter whether the packet comes before or after the other thread starts waiting.
  auto next = std::async(std::launch::async, [&] { return buffer.NextTimestamp(kHourMs); });
  Put(0, 1, kFirst);
  EXPECT_EQ(next.get().value().timestamp, Timestamp(0));

  const auto waitForFrame = [&] {
    return Describe(buffer, buffer.CompleteFrameForDecoding(kHourMs));
  };
  auto frame = std::async(std::launch::async, waitForFrame);
  Put(0, 2, kMarker);
  EXPECT_EQ(frame.get(), "1 2 complete");
  frame = std::async(std::launch::async, waitForFrame);
  // Stopping wakes the waiting thread, which gets no frame.
  buffer.Stop();
  EXPECT_EQ(frame.get(), "none");
}

}  // namespace
}  // namespace kavrel::video
