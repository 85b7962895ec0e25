// The receive side over time: VP8 packets through a bad network.
#include <gtest/gtest.h>
#include <win32_control.h>

#include <functional>
#include <set>

#include "video_coding/video_rig.h"

namespace kavrel::test {
namespace {

// Plays a VP8 clip, encoded once, over a simulated network and compares what the receiving module
// renders with a loss-free decode of the same frames. Play cuts the frames into packets, asks the
// test's Network for each one's delay or loss, delivers what is due, runs the module and answers
// its packet requests, all on a stepped clock. The tests then read the pictures and requests that
// the rig recorded. Losses and requests stay in the fixture, so they add up when one test plays
// more than once.
constexpr int kFrames = 100;

// Its timestamps wrap at frame 50.
const Clip& TheClip() {
  // Built on first use and shared by the tests. Unsigned arithmetic gives frame 0 the timestamp
  // 2^32 - 180000, so frame 50 has exactly 0.
  static const Clip clip(Settings(kVideoCodecVP8, 96, 64, 200), kFrames, 0u - 50 * kFrameTicks);
  return clip;
}

class VideoReceiveTest : public testing::Test {
 protected:
  static constexpr int kLost = -1;
  /// Gives a packet's time on the way.
  using Network = std::function<int(int frame, const Packet& packet)>;

  VideoReceiveTest() { EXPECT_EQ(module.RegisterReceiveCodec(&clip.codec, 1), 0); }

  /// Plays the clip, or its start, in steps of 5 ms. The first request for a packet is answered.
  void Play(const Network& network, int frames = kFrames) {
    Packetiser packetiser{.sequenceNumber = 65400};
    startMs = TickCounter::NowMs();
    // The extra 400 ms let late packets, answered requests and delayed pictures come through after
    // the last frame is sent.
    for (int ms = 0; ms < frames * static_cast<int>(kFrameMs) + 400; ms += 5) {
      const int frame = ms / kFrameMs;
      if (ms % kFrameMs == 0 && frame < frames) {
        for (const Packet& packet : packetiser.Cut(clip.frames[frame])) {
          Send(packet, ms, network(frame, packet));
        }
      }
      // Comes after sending, so a packet with no delay arrives in its own step. Packets due at the
      // same time keep the order in which they were put in.
      for (; !inFlight.empty() && inFlight.begin()->first <= ms; inFlight.erase(inFlight.begin())) {
        ASSERT_EQ(rig.Receive(inFlight.begin()->second), kVideoOk);
      }
      ASSERT_GE(module.Decode(0), 0);
      while (module.DecodeDualFrame(0) == 1) ++dualFrames;
      EXPECT_EQ(module.Process(), kVideoOk);
      // Taking the list leaves the rig's copy empty, so each step sees new requests only. A
      // request for a packet that was not lost is recorded but gets no answer.
      for (const uint16_t number : std::exchange(rig.requested, {})) {
        if (requested.insert(number).second && lost.contains(number)) {
          inFlight.emplace(ms + rttMs, lost[number]);
        }
      }
      clock.Advance(5);
    }
  }

  void Send(const Packet& packet, int nowMs, int delayMs) {
    if (delayMs == kLost) {
      lost[packet.info.header.sequenceNumber] = packet;
      return;
    }
    inFlight.emplace(nowMs + delayMs, packet);
    if (random.Chance(duplicates))
      inFlight.emplace(nowMs + delayMs + random.Between(0, 80), packet);
  }

  // The counter moves only on packets of lossFrame, because && stops early for the others. Each
  // call makes a Network with its own counter, and one that is played a second time loses nothing.
  static Network LosingSecondPacketOf(int lossFrame) {
    return [lossFrame, count = 0](int frame, const Packet&) mutable {
      return frame == lossFrame && ++count == 2 ? kLost : 0;
    };
  }

  const Picture* PictureOf(int frame) const {
    const auto found = rig.pictures.find(clip.frames[frame].timestamp);
    return found == rig.pictures.end() ? nullptr : &found->second;
  }

  /// The frames whose pictures are absent or differ from the clean stream's.
  std::vector<int> Flawed() const {
    // Looks at the whole clip, so frames that were never played count as flawed too.
    std::vector<int> frames;
    for (int i = 0; i < kFrames; ++i) {
      if (!PictureOf(i) || PictureOf(i)->bytes != clip.pictures[i]) frames.push_back(i);
    }
    return frames;
  }

  const Clip& clip = TheClip();
  // Members are built in this order and destroyed in reverse: the module is made under the stepped
  // clock, and it is gone before the decoder that a test may have registered with it.
  win32::SteppedClock clock;
  ScriptedDecoder decoder;
  VideoRig rig;
  VideoCodingModule& module = *rig.module;
  Random random{1};
  double duplicates = 0;
  int rttMs = 30;
  int64_t startMs = 0;
  int dualFrames = 0;
  std::multimap<int, Packet> inFlight;
  std::map<uint16_t, Packet> lost;
  std::set<uint16_t> requested;
};

TEST_F(VideoReceiveTest, ReorderingDuplicatesAndBothWrapsChangeNoPicture) {
  // Packets take at most 70 ms and a duplicate at most 80 ms more, so 150 ms leaves time for a
  // frame to be complete when it is due.
  EXPECT_EQ(module.SetMininumPlayoutDelay(150), 0);
  EXPECT_EQ(module.RegisterFrameStorageCallback(&rig), 0);
  duplicates = 0.2;
  bool wrapped = false;
  Play([&](int frame, const Packet& packet) {
    wrapped |= packet.info.header.sequenceNumber == 0;
    return frame < 2 ? 0 : random.Between(0, 70);
  });
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(Flawed(), std::vector<int>());
  FrameCount count;
  EXPECT_EQ(module.ReceivedFrameCount(count), 0);
  EXPECT_EQ(count.keyFrames + count.deltaFrames, 100u);

  // What was stored on the way plays again.
  ASSERT_EQ(rig.stored.size(), 100u);
  EXPECT_EQ(rig.stored[0].frameType, kVideoFrameKey);
  EXPECT_EQ(rig.stored[0].codec, kVideoCodecVP8);
  const int64_t renderTimeMs = PictureOf(70)->renderTimeMs;
  rig.pictures.clear();
  for (const StoredVideoFrame& frame : rig.stored) EXPECT_EQ(module.DecodeFromStorage(frame), 0);
  EXPECT_EQ(Flawed(), std::vector<int>());
  EXPECT_EQ(PictureOf(70)->renderTimeMs, renderTimeMs);
}

class VideoNackTest : public VideoReceiveTest,
                      public testing::WithParamInterface<VideoProtection> {};

TEST_P(VideoNackTest, AsksForExactlyTheLossesAndDecodesEveryPicture) {
  EXPECT_GT(module.TimeUntilNextProcess(), 10);
  EXPECT_EQ(module.SetVideoProtection(GetParam(), true), 0);
  EXPECT_LE(module.TimeUntilNextProcess(), 10);
  Play([&](int frame, const Packet& packet) {
    // As a signed number 65535 is -1, so the packets on both sides of the wrap are lost.
    const auto number = static_cast<int16_t>(packet.info.header.sequenceNumber);
    const bool lose = frame == 30 || number == -1 || number == 0 || random.Chance(0.1);
    // Frame 0 must arrive because it gives the module a start, and the last frame because no later
    // packet would reveal a gap at its end.
    return lose && frame > 0 && frame < kFrames - 1 ? kLost : 0;
  });
  std::set<uint16_t> losses;
  for (const auto& [number, packet] : lost) losses.insert(number);
  EXPECT_GT(losses.size(), 30u);
  EXPECT_EQ(requested, losses);
  EXPECT_EQ(Flawed(), std::vector<int>());
  EXPECT_EQ(rig.keyRequests, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, VideoNackTest, testing::Values(ProtectionNack, ProtectionNackFEC));

TEST_F(VideoReceiveTest, NackListNeedsAStartAndRoom) {
  EXPECT_EQ(module.SetVideoProtection(ProtectionNackReceiver, true), 0);
  Packetiser packetiser;
  for (const Packet& packet : packetiser.Cut(clip.frames[0])) rig.Receive(packet);
  uint16_t list[2];
  uint16_t size = 2;
  // No frame has been decoded, so there is no number to list from, and a key frame is requested
  // instead.
  EXPECT_EQ(module.NackList(list, size), kVideoOk);
  EXPECT_EQ(rig.keyRequests, 1);

  EXPECT_EQ(module.Decode(0), 0);
  // Three numbers are skipped but the list has room for two, so the call fails and size reports
  // the 3 that it needs.
  packetiser.sequenceNumber += 3;
  rig.Receive(packetiser.Cut(clip.frames[1])[0]);
  size = 2;
  EXPECT_EQ(module.NackList(list, size), kVideoNoMemory);
  EXPECT_EQ(size, 3);
}

TEST_F(VideoReceiveTest, OneLossSpoilsManyPicturesAndBringsAKeyRequestIfAskedFor) {
  EXPECT_EQ(module.SetVideoProtection(ProtectionKeyOnLoss, true), 0);
  EXPECT_EQ(module.SetVideoProtection(ProtectionKeyOnKeyLoss, false), kVideoBadArgument);
  Play(LosingSecondPacketOf(20));
  EXPECT_GT(Flawed().size(), 15u);
  EXPECT_GE(rig.keyRequests, 1);
  EXPECT_TRUE(requested.empty());
}

TEST_F(VideoReceiveTest, KeyRequestModesTellKeyFramesFromOthers) {
  EXPECT_EQ(module.RegisterExternalDecoder(&decoder, 120, true), 0);
  EXPECT_EQ(module.RegisterReceiveCodec(&clip.codec, 1), 0);
  const std::tuple<VideoProtection, int, int> cases[] = {
      {ProtectionKeyOnLoss, 3, 1}, {ProtectionKeyOnKeyLoss, 3, 0}, {ProtectionKeyOnKeyLoss, 0, 1}};
  for (const auto& [method, lossFrame, requests] : cases) {
    EXPECT_EQ(module.ResetDecoder(), 0);
    EXPECT_EQ(module.SetVideoProtection(method, true), 0);
    rig.keyRequests = 0;
    Play(LosingSecondPacketOf(lossFrame), 25);
    EXPECT_EQ(rig.keyRequests, requests);
  }
}

TEST_F(VideoReceiveTest, DualDecoderRestoresExactPictures) {
  EXPECT_EQ(module.SetVideoProtection(ProtectionDualDecoder, true), 0);
  // An answer now comes almost four frames after its request, so the main decoder has to go on
  // without it.
  rttMs = 150;
  const Network middle = LosingSecondPacketOf(10);
  Play([&](int frame, const Packet& packet) {
    const bool lose = middle(frame, packet) == kLost || frame == 30 ||
                      (frame == 49 && packet.info.header.markerBit) ||
                      (frame == 70 && packet.info.type.Video.isFirstPacket);
    return lose ? kLost : 0;
  });
  const std::vector<int> flawed = Flawed();
  for (const int frame : {10, 30, 49, 70}) EXPECT_EQ(std::ranges::count(flawed, frame), 1) << frame;
  // Each loss may spoil only a short run of pictures: after the loss at 10, frame 16 gives 7 and
  // passes, while frame 17 gives 8 and fails.
  for (const int frame : flawed) EXPECT_LE((frame - 9) % 20, 7) << frame;
  EXPECT_EQ(requested.size(), lost.size());
  EXPECT_GE(dualFrames, std::ssize(flawed));
  EXPECT_GT(module.TimeUntilNextProcess(), 10);
}

TEST_F(VideoReceiveTest, DelayAndRenderTimesFollowTheJitter) {
  EXPECT_EQ(module.SetVideoProtection(ProtectionNackReceiver, true), 0);
  EXPECT_EQ(module.RegisterPacketRequestCallback(nullptr), 0);
  int lastDelayMs = 0;
  for (const int jitterMs : {0, 100, 200}) {
    EXPECT_EQ(module.ResetDecoder(), 0);
    std::vector<int> delays(kFrames);
    // The first three frames come without delay. All packets of a frame share one delay, and above
    // 40 ms frames can overtake one another.
    for (int& delayMs : std::span(delays).subspan(3)) delayMs = random.Between(0, jitterMs);
    Play([&](int frame, const Packet&) { return delays[frame]; });
    const int delayMs = module.Delay();
    RecordProperty("delay at " + std::to_string(jitterMs), delayMs);
    // The delay must exceed 0 at first, then grow by more than 25 ms and then by more than 50 ms.
    EXPECT_GT(delayMs, lastDelayMs + jitterMs / 4);
    lastDelayMs = delayMs;

    // Rendering is even and follows the mean arrival by the delay, however the frames came.
    for (int i = kFrames - 20; i < kFrames; ++i) {
      const int64_t renderTimeMs = PictureOf(i)->renderTimeMs;
      EXPECT_NEAR(renderTimeMs - PictureOf(i - 1)->renderTimeMs, kFrameMs, 1 + jitterMs / 8);
      // Delays between 0 and jitterMs average about half of it: at 200 a picture is due 100 ms
      // plus the module's delay after it was sent, give or take 42 ms.
      EXPECT_NEAR(renderTimeMs - startMs - i * kFrameMs, jitterMs / 2 + delayMs, 2 + jitterMs / 5);
    }
  }
}

TEST_F(VideoReceiveTest, DecoderWithoutRenderTimingGetsEachFrameWhenItIsDue) {
  EXPECT_EQ(module.RegisterExternalDecoder(&decoder, 120, false), 0);
  EXPECT_EQ(module.RegisterReceiveCodec(&clip.codec, 1), 0);
  EXPECT_EQ(module.SetMininumPlayoutDelay(200), 0);
  EXPECT_EQ(module.SetRenderDelay(30), 0);
  Play([](int, const Packet&) { return 0; });
  for (int i = 1; i < kFrames; ++i) {
    EXPECT_NEAR(PictureOf(i)->renderTimeMs - startMs - i * kFrameMs, 200, 1);
    EXPECT_NEAR(PictureOf(i)->renderTimeMs - PictureOf(i)->decodedAtMs, 30, 5);
  }
  EXPECT_NEAR(rig.receiveRates.first, 200, 50);
  EXPECT_NEAR(rig.receiveRates.second, 25, 1);
}

TEST_F(VideoReceiveTest, TimestampFarFromItsTimeStartsTheStreamAfresh) {
  const VideoCodec raw = Settings(kVideoCodecI420, 2, 2);
  EXPECT_EQ(module.RegisterReceiveCodec(&raw, 1), 0);
  Packetiser packetiser;
  uint32_t timestamp = 0;
  // Lets waitMs pass on the clock and mediaMs in the timestamps, sends a one-packet frame and
  // tells whether it was rendered at once.
  const auto shown = [&](uint32_t waitMs, uint32_t mediaMs) {
    clock.Advance(waitMs);
    timestamp += mediaMs * kVideoTicksPerMs;
    rig.Receive(packetiser.Cut({kVideoFrameKey, 124, timestamp, Bytes(6)})[0]);
    EXPECT_EQ(module.Decode(0), 0);
    return rig.pictures.contains(timestamp);
  };
  // First the timestamps jump ahead of the clock, then the clock ahead of the timestamps. The
  // frame at the jump is not shown, but the next ones, spaced normally, are.
  for (const auto& [waitMs, mediaMs] : {std::pair{40, 2100}, {2200, 40}}) {
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(shown(40, 40));
    EXPECT_FALSE(shown(waitMs, mediaMs));
  }
  EXPECT_TRUE(shown(40, 40));
}

}  // namespace
}  // namespace kavrel::test
