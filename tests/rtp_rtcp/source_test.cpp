// Which SSRC a receiver plays, on a stepped clock.
#include <gmock/gmock.h>

#include <algorithm>
#include <random>
#include <string>

#include "endpoint.h"
#include "platform/trace.h"
#include "rtp_rtcp/rtp/source_validation.h"
#include "support/trace_capture.h"
#include "win32_control.h"

namespace kavrel::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Feeds an endpoint RTP packets from competing SSRCs and checks which of them it plays, down to
// the millisecond at which a newcomer may take over. Played() is the basic step: it moves the
// clock, hands over one packet and looks at what came out. The table of packets gives a wait and
// an expected verdict for each, while the longer runs simulate a peer and a stranger millisecond
// by millisecond. Later cases check what a change of SSRC resets and what dropped packets leave
// behind in counters and trace lines.
constexpr uint32_t kStray = 0x33333333;
const Bytes kFrame = Hex("aabb");

class SourceTest : public testing::Test {
 protected:
  // Sends one packet of `ssrc` after `waitMs`, and says whether it was played.
  static bool Played(Endpoint& endpoint, win32::SteppedClock& clock, uint32_t waitMs, uint32_t ssrc,
                     uint16_t sequenceNumber, const Bytes& payload = kFrame) {
    // The wait comes first, so it is the gap since the previous step.
    clock.Advance(waitMs);
    // Emptied first, so that whatever is in delivered afterwards came from this packet.
    endpoint.TakeDelivered();
    const Bytes packet = RtpPacket(kPcmu, sequenceNumber, sequenceNumber * 160U, payload, ssrc);
    // A dropped packet is no error: Receive returns 0 for it too, so only delivered tells the two
    // apart.
    EXPECT_EQ(endpoint.Receive(packet), 0);
    return !endpoint.delivered.empty();
  }
  bool Played(uint32_t waitMs, uint32_t ssrc, uint16_t sequenceNumber,
              const Bytes& payload = kFrame) {
    return Played(near, clock, waitMs, ssrc, sequenceNumber, payload);
  }

  // Declared before near, so it is in place when the endpoint is constructed and is destroyed
  // after it.
  win32::SteppedClock clock;
  Endpoint near;
};

// The stream is kFar, sending every 20 ms, unless a case begins otherwise.
TEST_F(SourceTest, ANewSsrcTakesOverAfterTwoPacketsInARowOnceTheStreamHasStopped) {
  struct Packet {
    uint32_t waitMs;
    uint32_t ssrc;
    uint16_t sequenceNumber;
    bool played;
  };
  // The usual opening: two consecutive packets, which prove kFar. The first wait of a case then
  // counts from kFar 2, and the next kFar packet would be due after 20 ms.
  const std::vector<Packet> stream = {{0, kFar, 1, true}, {20, kFar, 2, true}};
  // The waits add up to the limits. Overdue means 25 ms after the last kFar packet: a stray proven
  // at 10 + 14 = 24 ms is still dropped, the next at 25 is played. Beside a running stream, kFar 8
  // arrives at 120 ms, so a stray at 130 + 989 = 1119 is one short of a second and 1120 is enough.
  // The stray that began just before the last packet waits 200 ms: kFar 3 comes at 20, so 219 is
  // dropped and 220 played.
  const struct {
    const char* scene;
    std::vector<Packet> packets;
  } cases[] = {
      {"the first SSRC is taken at once, but a one-off gives way to one that proves itself",
       {{0, kFar, 1, true}, {10, kStray, 7, false}, {0, kStray, 8, true}, {0, kFar, 2, false}}},
      {"the first two packets swapped prove the first SSRC",
       {{0, kFar, 2, true},
        {5, kStray, 7, false},
        {15, kFar, 1, true},
        {5, kStray, 8, false},
        {15, kFar, 3, true}}},
      {"after the stream's last packet, once it is overdue",
       {{10, kStray, 7, false}, {14, kStray, 8, false}, {1, kStray, 9, true}}},
      {"swapped", {{300, kStray, 8, false}, {0, kStray, 7, true}, {0, kStray, 9, true}}},
      {"a broken sequence",
       {{300, kStray, 7, false},
        {0, kStray, 9, false},
        {0, kStray, 9, false},
        {0, kStray, 10, true}}},
      {"a wrap", {{300, kStray, 65535, false}, {0, kStray, 0, true}}},
      {"the stream that fell quiet takes it back once it has proven itself again",
       {{300, kStray, 7, false},
        {0, kStray, 8, true},
        {20, kFar, 3, false},
        {0, kStray, 9, true},
        {20, kFar, 4, true},
        {0, kStray, 10, false}}},
      {"a late packet of an SSRC that its successor replaced does not take the stream back",
       {{25, kStray, 7, false}, {20, kStray, 8, true}, {0, kFar, 3, false}, {20, kStray, 9, true}}},
      {"beside the stream, a second of quiet",
       {{10, kStray, 7, false},
        {10, kFar, 3, true},
        {20, kFar, 4, true},
        {20, kFar, 5, true},
        {20, kFar, 6, true},
        {20, kFar, 7, true},
        {20, kFar, 8, true},
        {10, kStray, 8, false},
        {989, kStray, 9, false},
        {1, kStray, 10, true}}},
      {"begun just before the stream's last packet, as a restart may, 200 ms of quiet",
       {{10, kStray, 7, false},
        {10, kFar, 3, true},
        {10, kStray, 8, false},
        {189, kStray, 9, false},
        {1, kStray, 10, true}}},
      {"beside the stream, late and repeated packets neither prove nor restart",
       {{10, kStray, 10, false},
        {10, kFar, 3, true},
        {10, kStray, 11, false},
        {10, kStray, 13, false},
        {10, kStray, 12, false},
        {0, kStray, 13, false},
        {1000, kStray, 14, true}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.scene);
    // A fresh endpoint for each case, while the clock runs on from the case before.
    Endpoint endpoint;
    std::vector<Packet> packets = test.packets;
    // A case that begins with kFar tests the very start of a stream, so it must not get the
    // opening in front.
    if (packets[0].ssrc != kFar) packets.insert(packets.begin(), stream.begin(), stream.end());
    std::vector<bool> played;
    std::vector<bool> expected;
    for (const Packet& packet : packets) {
      played.push_back(Played(endpoint, clock, packet.waitMs, packet.ssrc, packet.sequenceNumber));
      expected.push_back(packet.played);
    }
    // Comparing whole lists shows the full pattern of a failed case, not just its first wrong
    // packet.
    EXPECT_EQ(played, expected);
  }
}

// The peer sends every 20 ms and a stranger beside it every 20 ms, `phaseMs` after the peer, from
// the start. The peer pauses, or starts anew with another SSRC 10 ms after its last packet.
TEST_F(SourceTest, ThePeerKeepsTheCallThroughPausesAndRestartsBesideAStranger) {
  constexpr uint32_t kPeerAgain = 0x44444444;
  constexpr int kPacketMs = 20;
  constexpr int kEventMs = 1000;
  constexpr int kEndMs = 8000;
  const struct {
    const char* scene;
    int pauseMs;  ///< From kEventMs on; 0 for none.
    bool newSsrc;
    int phaseMs;
  } cases[] = {
      {"a pause of 300 ms", 300, false, 5},
      {"a pause of 300 ms", 300, false, 15},
      {"a hold of 500 ms", 500, false, 10},
      {"a hold of 5 s", 5000, false, 10},
      {"a new SSRC", 0, true, 5},
      {"a new SSRC", 0, true, 15},
      {"a new SSRC after a pause", 400, true, 5},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message()
                 << test.scene << ", the stranger " << test.phaseMs << " ms after the peer");
    Endpoint endpoint;
    struct {
      int sent = 0;
      int playedBefore = 0;
      int playedAfter = 0;
      int firstAfterMs = -1;  ///< Of the first packet after the event.
      int firstPlayedAfterMs = -1;
    } peer;
    int strangerPlayed = 0;
    int strangerPlayedAfterReturn = 0;
    uint16_t peerSequence = 100;
    uint16_t strangerSequence = 5000;
    // When the peer sends again: 1300 after a pause of 300 ms, 1010 with a new SSRC, 1410 with
    // both 400 ms and a new SSRC. The last packet before the event goes out at 980, since 1000
    // already counts as paused.
    const int returnMs = kEventMs + test.pauseMs + (test.newSsrc ? 10 : 0);
    for (int ms = 0; ms < kEndMs; ++ms) {
      const int waitMs = ms == 0 ? 0 : 1;
      clock.Advance(waitMs);
      const bool paused = ms >= kEventMs && ms < returnMs;
      // The return shifts the peer's 20 ms grid: from 1010 on it sends at 1010, 1030 and so on,
      // from 1300 on at multiples of 20 again. The stranger's phase differs from the peer's in all
      // cases, so the two never share a millisecond.
      const int peerPhase = ms < returnMs ? 0 : (returnMs - kEventMs) % kPacketMs;
      if (!paused && ms % kPacketMs == peerPhase) {
        const uint32_t ssrc = test.newSsrc && ms >= kEventMs ? kPeerAgain : kFar;
        // Happens once, because firstAfterMs is set just below. The jump to 30000 keeps the new
        // stream from looking like a continuation of the old numbers.
        if (ssrc == kPeerAgain && peer.firstAfterMs < 0) peerSequence = 30000;
        const bool played = Played(endpoint, clock, 0, ssrc, peerSequence++);
        ++peer.sent;
        if (ms < kEventMs) {
          peer.playedBefore += played;
        } else {
          if (peer.firstAfterMs < 0) peer.firstAfterMs = ms;
          if (played && peer.firstPlayedAfterMs < 0) peer.firstPlayedAfterMs = ms;
          peer.playedAfter += played;
        }
      }
      if (ms % kPacketMs == test.phaseMs) {
        const bool played = Played(endpoint, clock, 0, kStray, strangerSequence++);
        strangerPlayed += played;
        if (ms >= returnMs) strangerPlayedAfterReturn += played;
      }
    }
    // Packets due from returnMs to the end, rounded up because the first goes out at returnMs
    // itself: from 1010 on, 6990 ms hold 350 packets.
    const int peerAfter = (kEndMs - returnMs + kPacketMs - 1) / kPacketMs;
    EXPECT_EQ(peer.playedBefore, kEventMs / kPacketMs);
    EXPECT_GE(peer.firstPlayedAfterMs, 0) << "the peer was not heard again";
    EXPECT_LE(peer.firstPlayedAfterMs - peer.firstAfterMs, kPacketMs)
        << "the peer was heard from its second packet after the event at the latest";
    // Only packets before the first one played may be missing: none, or one if that took 20 ms.
    EXPECT_EQ(peer.playedAfter,
              peerAfter - (peer.firstPlayedAfterMs - peer.firstAfterMs) / kPacketMs)
        << "and kept the call from then on";
    // This covers the hold of 5 s too. A stranger may be heard during it, but not even at 6010,
    // between the peer's first packet at 6000 and its second at 6020.
    EXPECT_EQ(strangerPlayedAfterReturn, 0);
    // Shorter pauses stay below the second of quiet that a sender beside the stream has to wait
    // for.
    if (test.pauseMs < 1000) {
      EXPECT_EQ(strangerPlayed, 0);
    }
    EXPECT_EQ(endpoint->RemoteSSRC(), test.newSsrc ? kPeerAgain : kFar);
  }
}

// A stranger that begins between two packets of the peer proves itself before the next one is
// due, but the peer is not overdue yet.
TEST_F(SourceTest, AFastStrangerThatBeginsMidCallIsNeverHeard) {
  // Tries each starting point within the peer's interval. From phase 1 the stranger gets ten
  // packets in, 1001 to 1019, before the peer's next at 1020; from phase 19 just one.
  for (int phaseMs = 1; phaseMs < 20; ++phaseMs) {
    SCOPED_TRACE(phaseMs);
    Endpoint endpoint;
    int peerPlayed = 0;
    int strangerPlayed = 0;
    uint16_t strangerSequence = 5000;
    for (int ms = 0; ms < 2000; ++ms) {
      if (ms % 20 == 0) peerPlayed += Played(endpoint, clock, ms == 0 ? 0 : 1, kFar, ms / 20);
      // Played has moved the clock on the peer's milliseconds, so this covers the others and the
      // clock keeps step with ms.
      if (ms % 20 != 0) clock.Advance(1);
      // With an even phaseMs some of these fall in the same millisecond as a peer packet and
      // arrive right after it.
      if (ms >= 1000 + phaseMs && ms % 2 == phaseMs % 2) {
        strangerPlayed += Played(endpoint, clock, 0, kStray, strangerSequence++);
      }
    }
    EXPECT_EQ(peerPlayed, 100);
    EXPECT_EQ(strangerPlayed, 0);
  }
}

TEST_F(SourceTest, ATakenSsrcStartsAfresh) {
  ASSERT_TRUE(Played(0, kFar, 1));
  ASSERT_TRUE(Played(20, kFar, 2));
  near.TakeEvents();
  ASSERT_FALSE(Played(300, kStray, 5000));
  ASSERT_TRUE(Played(20, kStray, 5001));
  // The same codec, but a new decoder for the new sender.
  EXPECT_THAT(near.TakeEvents(), ElementsAre("ssrc", "PCMU 0 8000"));
  EXPECT_EQ(near->RemoteSSRC(), kStray);
  EXPECT_EQ(near.delivered[0].info.header.ssrc, kStray);

  uint32_t extendedMax = 0;
  uint32_t packets = 0;
  ASSERT_EQ(near->StatisticsRTP(nullptr, nullptr, &extendedMax, nullptr, nullptr), 0);
  EXPECT_EQ(near->DataCountersRTP(nullptr, nullptr, nullptr, &packets), 0);
  // Both values come from the new SSRC alone. Only 5001, which was played, is counted, not 5000,
  // which was dropped on probation.
  EXPECT_EQ(extendedMax, 5001U);
  EXPECT_EQ(packets, 1U);
}

// A keepalive says that a sender is there, but brings nothing to play.
TEST_F(SourceTest, KeepalivesStartNoStream) {
  ASSERT_TRUE(Played(0, kFar, 1));
  near.TakeEvents();
  EXPECT_FALSE(Played(300, kStray, 7));
  EXPECT_FALSE(Played(0, kStray, 8, {}));
  EXPECT_EQ(near->RemoteSSRC(), kFar);
  // The keepalive did keep the run going: 9 straight after 7 would be a broken sequence and be
  // dropped.
  EXPECT_TRUE(Played(0, kStray, 9));
  EXPECT_EQ(near->ForeignPacketsDropped(), 2U);
}

// What a stray sender and a flood of made-up packets cost: a count, and one line for each SSRC.
TEST_F(SourceTest, DroppedPacketsAreCountedAndEachSsrcIsTracedOnce) {
  const TraceCapture trace(kTraceWarning);
  // A fixed seed makes the draws repeatable. The line count below relies on the 4800 drawn SSRCs
  // being distinct.
  std::mt19937 random(27);
  constexpr int kPackets = 400;
  constexpr int kMadeUpEachTime = 12;
  ASSERT_TRUE(Played(0, kFar, 0));
  for (uint16_t number = 1; number <= kPackets; ++number) {
    ASSERT_TRUE(Played(20, kFar, number));
    // In sequence all along, so this sender proves itself early, yet kFar is never overdue.
    ASSERT_FALSE(Played(0, kStray, number + 100));
    for (int i = 0; i < kMadeUpEachTime; ++i) {
      ASSERT_FALSE(Played(0, random(), static_cast<uint16_t>(random())));
    }
  }
  EXPECT_EQ(near->ForeignPacketsDropped(), (kPackets * (1U + kMadeUpEachTime)));
  EXPECT_EQ(near->RemoteSSRC(), kFar);

  // A marker written last: once it has arrived, the lines traced before it can be counted.
  Trace::Add(kTraceWarning, kTraceRtpRtcp, kNoTraceId, "the last line");
  ASSERT_THAT(trace.WaitFor("the last line"), HasSubstr("last")) << "the marker line";
  int strayLines = 0;
  int allLines = 0;
  for (const std::string& line : trace.Lines()) {
    if (line.find("are dropped while SSRC") == std::string::npos) continue;
    ++allLines;
    if (line.find(std::to_string(kStray)) != std::string::npos) ++strayLines;
  }
  EXPECT_EQ(strayLines, 1);
  // One line for the stray sender, although it lost 400 packets, and one for each of the 4800
  // made-up SSRCs.
  EXPECT_EQ(allLines, 1 + kPackets * kMadeUpEachTime);

  // The stray sender has long passed its probation, and takes over after a second of quiet.
  EXPECT_FALSE(Played(kQuietBesideStreamMs - 1, kStray, kPackets + 101));
  EXPECT_TRUE(Played(1, kStray, kPackets + 102));
}

// Our own packets come back with our SSRC, and the new SSRC that we then draw is followed.
TEST_F(SourceTest, ACallLoopedToItselfCollidesOnceAndFollowsItsNewSsrc) {
  Endpoint looped(Medium::kAudio, 0);
  // Lets the BYE travel alone, so that it can be compared as a whole datagram below.
  EXPECT_EQ(looped->SetRTCPStatus(RTCPMethod::kNonCompound), 0);
  const uint32_t first = looped->SSRC();
  constexpr int kPackets = 20;
  for (uint32_t timestamp = 0; timestamp < kPackets * 160; timestamp += 160) {
    looped.Send(kPcmu, timestamp, Bytes(160));
    looped.Receive(looped.TakeRtp());
    clock.Advance(20);
  }
  const Bytes bye = Join({Hex("81cb0001"), Word(first)});
  EXPECT_EQ(std::count(looped.rtcp.begin(), looped.rtcp.end(), bye), 1);
  // One for each SSRC followed: the first, then the new one.
  EXPECT_EQ(std::count(looped.events.begin(), looped.events.end(), "ssrc"), 2);
  EXPECT_NE(looped->SSRC(), first);
  EXPECT_EQ(looped->RemoteSSRC(), looped->SSRC());
  // Our first SSRC sent only one packet, so the new one takes its place after its probation.
  EXPECT_EQ(looped.delivered.size(), kPackets - 1U);
  EXPECT_EQ(looped->ForeignPacketsDropped(), 1U);
}

}  // namespace
}  // namespace kavrel::test
