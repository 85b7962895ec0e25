// Behaviour in time, on a stepped clock.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <optional>

#include "endpoint.h"
#include "platform/tick_counter.h"
#include "rtp_rtcp/rtcp/rtcp_parser.h"
#include "rtp_rtcp/rtp/rtp_clock.h"
#include "support/simulated_network.h"
#include "win32_control.h"

namespace kavrel::test {
namespace {

using testing::AllOf;
using testing::Each;
using testing::ElementsAre;
using testing::Ge;
using testing::IsEmpty;
using testing::Le;

// Runs endpoints on a stepped clock and checks what depends on time: the clocks themselves, report
// intervals, round trips, resends, key frame requests, keepalives, time-outs, lip sync and the
// send rate. Run() moves in steps of 10 ms and lets the endpoint do its periodic work, and
// MeasureRoundTrip() gives it a known round trip where a case needs one. Two larger cases link a
// pair of endpoints through simulated networks and move the clock 1 ms a round. The fixture's
// clock starts just before the 32-bit tick wraps, so cases that run longer than about ten seconds
// cross the wrap.
const Bytes kFrame(160, 0x55);
// A receiver report without report blocks, which says no more than that 22222222 is there.
const Bytes kEmptyReport = Hex("80c90001 22222222");

// Walks the datagram item by item and returns the first of the wanted kind, or nullopt when the
// parser reaches the end. TMMBR and TMMBN items are both read as a TMMBRTuple, so `wanted` decides
// which of the two the result is.
std::optional<TMMBRTuple> FindTuple(const Bytes& datagram, RtcpItemKind wanted) {
  const Tracer trace(kTraceRtpRtcp);
  RtcpParser parser(datagram, true, trace);
  for (auto kind = parser.First(); kind != RtcpItemKind::kNone; kind = parser.Next()) {
    if (kind == wanted) return parser.CurrentItem<TMMBRTuple>();
  }
  return std::nullopt;
}

class TimingTest : public testing::Test {
 protected:
  // Lets time pass with the periodic work of `endpoint` running.
  void Run(Endpoint& endpoint, uint32_t ms) {
    // Whole steps of 10 ms, so a time that is no multiple of 10 is rounded up. Process follows
    // each step, so work that falls due between two steps is done at the later one.
    for (uint32_t passed = 0; passed < ms; passed += 10) {
      clock.Advance(10);
      EXPECT_EQ(endpoint->Process(), 0);
    }
  }

  // The far end answers our sender report, so that it arrives after `roundTripMs` on the path.
  void MeasureRoundTrip(uint32_t roundTripMs) {
    EXPECT_EQ(near->SetRTCPStatus(RTCPMethod::kNonCompound), 0);
    EXPECT_EQ(near->SendRTCP(kRtcpFlagSr), 0);
    const Bytes report = near.TakeRtcp().back();
    // The time for which the far end claims to have held the report: 0x8000 below is 32768/65536
    // s. In all 500 + roundTripMs pass, and taking off the 500 leaves roundTripMs.
    clock.Advance(500);
    EXPECT_EQ(near->SendRTCP(kRtcpFlagRr), 0);  // must not be taken for the sender report
    near.TakeRtcp();
    clock.Advance(roundTripMs);
    // A receiver report with one block about 11111111. Bytes 10 to 13 of the sender report are the
    // middle 32 bits of its NTP time and go back as the block's last-report field, followed by the
    // delay. The twelve zero bytes before them stand for loss, highest sequence number and jitter.
    near.Receive(Join({Hex("81c90007 22222222 11111111" + std::string(24, '0')),
                       Bytes(report.begin() + 10, report.begin() + 14), Word(0x8000)}));
  }

  // Ten seconds before the tick wraps, and off the 10 ms grid so that no event falls on tick 0.
  win32::SteppedClock clock{0U - 10007};
  Endpoint near;
};

TEST(RtpClock, IsTheWallClock) {
  constexpr int64_t kNtpSecondsOf1970 = 2208988800;
  EXPECT_EQ(RtpClock::ConvertNTPTimeToMS({1, 0x80000000}), 1500U);
  // Other tests step the tick, so this holds only in a process of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style starts the test again in a new process, where no other test has stepped
  // the tick. The child exits with 0 if the two clocks agree within 2 s and with 1 otherwise, so
  // the exit code carries the result.
  EXPECT_EXIT(std::exit(std::abs(RtpClock::CurrentNTP().seconds - kNtpSecondsOf1970 -
                                 std::time(nullptr)) > 2),
              testing::ExitedWithCode(0), "");
}

// However far the tick has gone, and even below where it started, the time follows it without
// overflow, and the seconds wrap at 2^32. The judge is the same sum in 128 bits.
TEST(RtpClock, FollowsAnyTick) {
  using Wide = __int128;
  constexpr Wide kCircleMs = (Wide{1} << 32) * 1000;
  const auto msOf = [](NtpTime t) {
    return Wide{t.seconds} * 1000 + static_cast<Wide>(t.fraction * 1000.0 / 4294967296.0);
  };
  const uint64_t now = TickCounter::Now();
  const Wide nowMs = msOf(RtpClock::NtpAtTick(now));
  constexpr uint64_t kMax = ~uint64_t{0};
  const uint64_t ticks[] = {
      0, 1, now - 123456, now + 86'400'000, 1ULL << 62, kMax / 2, kMax / 2 + 1, kMax - 1000, kMax};
  for (const uint64_t tick : ticks) {
    const NtpTime time = RtpClock::NtpAtTick(tick);
    Wide expectedMs = (nowMs + Wide{tick} - Wide{now}) % kCircleMs;
    // The remainder keeps the sign of the dividend, so a tick far below `now` can give a negative
    // time, which belongs at the upper end of the circle.
    if (expectedMs < 0) expectedMs += kCircleMs;
    // The signed distance on the circle, for small errors. With an expected 0 and a result of
    // kCircleMs - 1 the sum is 2 * kCircleMs, the remainder 0 and the error -1, instead of almost
    // a full circle.
    const Wide errorMs = (msOf(time) - expectedMs + kCircleMs + 1) % kCircleMs - 1;
    // msOf cuts to whole milliseconds, which can move the result by one either way.
    EXPECT_TRUE(errorMs >= -1 && errorMs <= 1) << tick;
    // tick + 1000 would overflow 64 bits. kMax - 1000 itself still goes through and reaches kMax.
    if (tick > kMax - 1000) continue;
    const NtpTime secondLater = RtpClock::NtpAtTick(tick + 1000);
    EXPECT_EQ(secondLater.seconds, time.seconds + 1) << tick;
    // Exactly equal: a whole second must not disturb the fraction, not even by rounding.
    EXPECT_EQ(secondLater.fraction, time.fraction) << tick;
  }
}

TEST_F(TimingTest, ClocksRunOnAcrossTheTickWrap) {
  const uint32_t ntpMs = RtpClock::ConvertNTPTimeToMS(RtpClock::CurrentNTP());
  const uint32_t rtp = RtpClock::CurrentRTP(8000);
  EXPECT_EQ(near->Process(), 0);
  EXPECT_EQ(near->TimeUntilNextProcess(), 10);
  // The clock starts 10007 ms before the wrap, so this lands 9993 ms beyond it.
  clock.Advance(20000);
  // An overdue time is negative: the work was due 10 ms after Process, and 20000 have passed.
  EXPECT_EQ(near->TimeUntilNextProcess(), 10 - 20000);
  EXPECT_EQ(RtpClock::ConvertNTPTimeToMS(RtpClock::CurrentNTP()) - ntpMs, 20000U);
  EXPECT_EQ(RtpClock::CurrentRTP(8000) - rtp, 160000U);
}

TEST_F(TimingTest, ReportsStayOnTimeAcrossTheTickWrap) {
  Endpoint video(Medium::kVideo);
  EXPECT_EQ(near->SetRTCPStatus(RTCPMethod::kCompound), 0);
  EXPECT_EQ(video->SetRTCPStatus(RTCPMethod::kCompound), 0);
  EXPECT_EQ(video->SetSendingStatus(true), 0);
  // The last element is the gap still being measured. A report closes it by appending a new 0.
  std::vector<int> audioGaps{0};
  std::vector<int> videoGaps{0};
  for (int ms = 0; ms < 300000; ms += 10) {
    clock.Advance(10);
    audioGaps.back() += 10;
    videoGaps.back() += 10;
    EXPECT_EQ(near->Process(), 0);
    EXPECT_EQ(video->Process(), 0);
    video.Send(kI420, ms * 90, Bytes(888), kVideoFrameDelta);  // 720 kbit/s
    video.rtp.clear();
    if (!near.TakeRtcp().empty()) audioGaps.push_back(0);
    if (!video.TakeRtcp().empty()) videoGaps.push_back(0);
  }
  // The gap still open at the end is not a whole one. videoGaps keeps its own, so the check below
  // stops one short.
  audioGaps.pop_back();
  EXPECT_EQ(audioGaps[0], 2510);
  // These bounds fit an interval of 5 s times 0.5 to 1.5, plus one step of 10 ms because the clock
  // moves in such steps.
  EXPECT_THAT(audioGaps, Each(AllOf(Ge(2500), Le(7510))));
  // The intervals must really be spread: a constant short one would pass the bounds above.
  EXPECT_GT(*std::max_element(audioGaps.begin(), audioGaps.end()), 6000);
  // Video reports about ten times as often: 500 ms times 0.5 to 1.5, plus one step. The first five
  // gaps are left out of the check.
  EXPECT_THAT(std::vector(videoGaps.begin() + 5, videoGaps.end() - 1),
              Each(AllOf(Ge(250), Le(760))));
}

TEST_F(TimingTest, TwoModulesMeasureTheirPath) {
  Endpoint far(Medium::kAudio, kFar);
  SimulatedNetwork<> forward({.delayMs = 40});
  SimulatedNetwork<> backward({.delayMs = 40});
  SimulatedNetwork<> media({.delayMs = 40, .jitterMs = 15});
  for (Endpoint* endpoint : {&near, &far}) {
    EXPECT_EQ((*endpoint)->SetRTCPStatus(RTCPMethod::kCompound), 0);
    EXPECT_EQ((*endpoint)->SetSendingStatus(true), 0);
  }

  double jitter = 0;  // RFC 3550, 6.4.1
  std::optional<double> lastTransit;
  std::vector<int> fractions;
  for (int ms = 0; ms < 60000; ++ms) {
    if (ms % 20 == 0) {
      near.Send(kG722, ms * 8, kFrame);
      // One packet in ten never enters the network: those of 100, 300, 500 ms and so on.
      if (ms % 200 != 100) media.Send(ms, near.rtp.back());
    }
    for (const Bytes& packet : media.Receive(ms)) {
      far.Receive(packet);
      // Arrival minus sending time in units of the 8 kHz RTP clock. A constant offset does no
      // harm, since only changes of the transit enter the jitter.
      const double transit = ms * 8.0 - HeaderOf(packet).timestamp;
      // The first packet has no predecessor, so value_or makes its difference 0.
      jitter += (std::abs(transit - lastTransit.value_or(transit)) - jitter) / 16;
      lastTransit = transit;
    }
    far.Receive(forward.Receive(ms));
    near.Receive(backward.Receive(ms));
    EXPECT_EQ(near->Process(), 0);
    EXPECT_EQ(far->Process(), 0);
    for (const Bytes& packet : near.TakeRtcp()) forward.Send(ms, packet);
    for (const Bytes& packet : far.TakeRtcp()) {
      backward.Send(ms, packet);
      uint8_t fraction = 0;
      uint32_t reportedJitter = 0;
      EXPECT_EQ(far->StatisticsRTP(&fraction, nullptr, nullptr, &reportedJitter, nullptr), 0);
      EXPECT_NEAR(reportedJitter, jitter, 1.5);
      if (ms > 1000) fractions.push_back(fraction);
    }
    // Last in the round, so that `ms` and the clock agree throughout the round.
    clock.Advance(1);
  }

  EXPECT_GT(jitter, 20);
  // A report covers 125 to 375 packets, so one loss more or less moves the fraction by up to 2.
  EXPECT_THAT(fractions, Each(AllOf(Ge(23), Le(27))));
  uint16_t shortest = 0;
  uint16_t longest = 0;
  ASSERT_EQ(near->RTT(kFar, nullptr, nullptr, &shortest, &longest), 0);
  // 40 ms each way make 80, with 2 ms of tolerance.
  EXPECT_GE(shortest, 78);
  EXPECT_LE(longest, 82);

  // Over a whole number of tens the fraction is exact, and reaches the sender.
  far.Receive(media.Receive(INT32_MAX));
  EXPECT_EQ(far->SendRTCP(kRtcpFlagReport), 0);
  for (int i = 0; i < 100; ++i) {
    // The loop sent 3000 packets, so the timestamps go on where it stopped: 3000 * 160 is 60000 *
    // 8.
    near.Send(kG722, (3000 + i) * 160, kFrame);
    if (i % 10 != 5) far.Receive(near.rtp.back());
  }
  EXPECT_EQ(far->SendRTCP(kRtcpFlagReport), 0);
  near.Receive(far.rtcp.back());
  RTCPReportBlock block;
  ASSERT_EQ(near->RemoteRTCPStat(kFar, &block), 0);
  // Ten lost of 100 are 25.6 of 256, cut to 25.
  EXPECT_EQ(block.fractionLost, 25);
  // 300 from the minute above, one every 200 ms, and the 10 lost here.
  EXPECT_EQ(block.cumulativeLost, 310U);
}

TEST_F(TimingTest, G722KeepsItsClockInsideRedAndAcrossEvents) {
  const std::pair<int8_t, const char*> packets[] = {
      {kG722, "aa"}, {kRed, "89028001 09 aa aa"}, {kEvent, "01000000"}, {kCn16k, "40"}};
  for (const auto& [type, payload] : packets) {
    near.Receive(RtpPacket(type, near->RemoteSequenceNumber() + 1, 1000, Hex(payload)));
    clock.Advance(1000);
    uint32_t estimate = 0;
    ASSERT_EQ(near->EstimatedRemoteTimeStamp(estimate), 0);
    // G.722 samples at 16 kHz, but its RTP clock runs at 8 kHz, so a second adds 8000 to the
    // timestamp of 1000. Redundancy, an event or wideband comfort noise must not change that rate.
    EXPECT_EQ(estimate, 9000U) << payload;
  }
}

TEST_F(TimingTest, RoundTripTimesAreAveragedAndReset) {
  near.Receive(RtpPacket(kPcmu, 1, 0, kFrame));
  const auto times = [&] {
    std::vector<uint16_t> ms(4);
    EXPECT_EQ(near->RTT(kFar, &ms[0], &ms[1], &ms[2], &ms[3]), 0);
    return ms;
  };
  const auto about = [](int ms) { return AllOf(Ge(ms - 1), Le(ms + 1)); };
  MeasureRoundTrip(200);
  MeasureRoundTrip(100);
  near.Receive(Hex("81c90007 22222222 11111111" + std::string(40, '1')));  // not our report's time
  // The order is last, average, shortest, longest. The report with the foreign time has left no
  // mark: the last is still 100 and the average that of 200 and 100.
  EXPECT_THAT(times(), ElementsAre(about(100), about(150), about(100), about(200)));
  EXPECT_EQ(near->ResetRTT(kFar), 0);
  MeasureRoundTrip(300);
  EXPECT_THAT(times(), Each(about(300)));
  MeasureRoundTrip(70000);
  // The result has 16 bits, so 70000 is held at the maximum instead of wrapping to 4464.
  EXPECT_EQ(times()[0], 65535);
}

TEST_F(TimingTest, ResendsEqualTheOriginals) {
  Endpoint far(Medium::kAudio, kFar);
  EXPECT_EQ(far->SetRTCPStatus(RTCPMethod::kCompound), 0);
  EXPECT_EQ(far->SetNACKStatus(NACKMethod::kRtcp), 0);
  EXPECT_EQ(near->SetMaxTransferUnit(500), 0);
  ASSERT_EQ(near->SetStorePacketsStatus(true, 5), 0);
  EXPECT_EQ(near->SetStorePacketsStatus(true, 6), -1);
  // The seven packets are numbered 65532 to 65535 and then 0 to 2, so sent[4] is number 0. The
  // store of 5 keeps 65534 to 2.
  EXPECT_EQ(near->SetSequenceNumber(65532), 0);
  Random random(1);
  for (int i = 0; i < 7; ++i) near.Send(kPcmu, i * 160, random.NextBytes(100 + i));
  const Packets sent = near.TakeRtp();
  far.Receive(sent[0]);
  // Changed between sending and resending, and the resent packets must still equal the originals.
  EXPECT_EQ(near->SetMaxTransferUnit(1500), 0);

  const auto resent = [&](std::vector<uint16_t> numbers) {
    EXPECT_EQ(far->SendNACK(numbers.data(), numbers.size()), 0);
    near.Receive(far.TakeRtcp());
    return near.TakeRtp();
  };
  EXPECT_THAT(resent({65534, 0, 2}), ElementsAre(sent[2], sent[4], sent[6]));
  EXPECT_THAT(resent({0, 1}), ElementsAre(sent[5])) << "0 was just resent";
  clock.Advance(100);
  EXPECT_THAT(resent({0, 1}), IsEmpty()) << "the same request is not sent again yet";
  clock.Advance(1);
  EXPECT_THAT(resent({0, 1}), ElementsAre(sent[4], sent[5]));
  // 65535 is still stored and has not been resent so far, so it is left out only because 65533
  // stands before it.
  EXPECT_THAT(resent({65533, 65535}), IsEmpty()) << "a packet that is gone ends the list";
}

TEST_F(TimingTest, ResendsStayWithinTheTargetRate) {
  near.Receive(RtpPacket(kPcmu, 1, 0, kFrame));
  MeasureRoundTrip(100);
  EXPECT_EQ(near->SetSendBitrate(100000, 100, 100), 0);
  EXPECT_EQ(near->SetStorePacketsStatus(true, 100), 0);
  EXPECT_EQ(near->SetSequenceNumber(0), 0);
  // 488 bytes and the 12 of the RTP header make 500 a packet, numbered 0 to 16.
  for (int i = 0; i < 17; ++i) near.Send(kPcmu, 0, Bytes(488));
  const auto resendsAfter = [&](uint32_t ms, uint32_t first) {
    near.TakeRtp();
    clock.Advance(ms);
    // A NACK for `first` and, through the 16 set bits of the mask, for the 16 numbers after it.
    near.Receive(Join({Hex("81cd0003 22222222 11111111"), Word(first << 16 | 0xFFFF)}));
    return near.rtp.size();
  };
  // A round trip's worth is 1250 bytes, and a second's 12500.
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(resendsAfter(60, i % 2 * 5), 3U);
  // Nine requests have used 9 * 1500 = 13500 bytes within the last second, more than its 12500, so
  // nothing goes out.
  EXPECT_EQ(resendsAfter(60, 10), 0U);
  // The first 1500 bytes are now 1040 ms old and no longer count. That leaves 12000, which is
  // below the limit again.
  EXPECT_EQ(resendsAfter(500, 10), 3U);
}

TEST_F(TimingTest, FirIsPacedAtBothEnds) {
  Endpoint far(Medium::kVideo, kFar);
  near.Receive(RtpPacket(kPcmu, 1, 0, kFrame));
  MeasureRoundTrip(100);
  far.Receive(Hex("80c90001 11111111"));
  EXPECT_EQ(near->SetKeyFrameRequestMethod(KeyFrameRequestMethod::kFirOverRtcp), 0);
  std::vector<int> numbers;
  // The requests come at 0, 90, 120 and 350 ms, yet only three packets go out. Byte 16 of a FIR is
  // its number, which tells a repeat from a new request: 1 twice, then 2.
  for (const uint32_t waitMs : {0, 90, 30, 230}) {
    clock.Advance(waitMs);
    EXPECT_EQ(near->RequestKeyFrame(kVideoFrameKey), 0);
    for (const Bytes& packet : near.TakeRtcp()) {
      numbers.push_back(packet.at(16));
      far.Receive(packet);
    }
  }
  EXPECT_THAT(numbers, ElementsAre(1, 1, 2));
  clock.Advance(17);
  // Number 3 is new, but comes only 17 ms after 2. The far end thus gets 1, 1, 2 and 3 and asks
  // its encoder for a key frame just twice.
  far.Receive(Hex("84ce0004 11111111 00000000 22222222 03000000"));
  EXPECT_THAT(far.events, ElementsAre("intra", "intra"));
}

TEST_F(TimingTest, EventsKeepAPauseBetweenThem) {
  EXPECT_EQ(near->SendTelephoneEventOutband(1, 20, 0), 0);
  EXPECT_EQ(near->SendTelephoneEventOutband(2, 20, 0), 0);
  std::vector<int> active;
  for (uint32_t frame = 0; frame < 8; ++frame, clock.Advance(20)) {
    near.Send(kPcmu, frame * 160, kFrame);
    int8_t event = 0;
    near->SendTelephoneEventActive(event);
    active.push_back(event);
  }
  // Both events are queued at the start, but the second waits its turn: the frame at 120 ms falls
  // into the pause and reads -1, and event 2 begins at 140 ms.
  EXPECT_THAT(active, ElementsAre(1, 1, 1, 1, 1, 1, -1, 2));
}

TEST_F(TimingTest, KeepalivesFillSilence) {
  EXPECT_EQ(near->SetSequenceNumber(1), 0);
  EXPECT_EQ(near->SetRTPKeepaliveStatus(true, 50, 1000), 0);
  // Shorter than the interval of 1000 ms, so no keepalive goes out yet: the media packet gets
  // sequence number 1. The interval then starts anew from that packet.
  Run(near, 900);
  near.Send(kPcmu, 0, Hex("aa"));
  Run(near, 2100);
  // Keepalives take the next sequence numbers and carry the timestamp on: 0x1f91 is 8081, about
  // 1010 ms at 8 kHz, and 0x3f22 is 16162, about 2020 ms. They come at the first step of 10 ms
  // beyond the interval.
  EXPECT_THAT(near.rtp,
              ElementsAre(Hex("80800001 00000000 11111111 aa"), Hex("80320002 00001f91 11111111"),
                          Hex("80320003 00003f22 11111111")));
}

TEST_F(TimingTest, TimeOutsAreReportedOnce) {
  EXPECT_EQ(near->SetPacketTimeout(5000, 8000), 0);
  Run(near, 6000);
  near.Receive({RtpPacket(kPcmu, 1, 0, kFrame), kEmptyReport});
  near.TakeEvents();
  // Exactly 5000 ms of silence is not yet a time-out.
  Run(near, 5000);
  EXPECT_THAT(near.events, IsEmpty());
  // The silence now lasts 25 s, several times both limits, but each time-out may show up only
  // once.
  Run(near, 20000);
  near.Receive({RtpPacket(50, 2, 0, {}), RtpPacket(kPcmu, 3, 0, kFrame)});
  EXPECT_THAT(near.events,
              ElementsAre("timeout", "rtcp-timeout", "keepalive", "media", "PCMU 0 8000"));
}

TEST_F(TimingTest, APeerInComfortNoiseLivesByItsRtcp) {
  EXPECT_EQ(near->SetPeriodicDeadOrAliveStatus(false, 0), -1);
  EXPECT_EQ(near->SetPeriodicDeadOrAliveStatus(true, 5), 0);
  Run(near, 4500);
  near.Receive({RtpPacket(kCn, 1, 0, Hex("40")), kEmptyReport});
  near.TakeEvents();
  Run(near, 16000);
  near.Receive({RtpPacket(kPcmu, 2, 0, kFrame), kEmptyReport});
  Run(near, 5000);
  // With comfort noise last, the state sinks from 2 over 1 to 0 as the one report grows old. After
  // ordinary audio the next check gives 0 at once, although a report came along with it.
  EXPECT_THAT(near.events,
              ElementsAre("alive 2", "alive 1", "alive 1", "alive 0", "PCMU 0 8000", "alive 0"));
}

TEST_F(TimingTest, TmmbrRequestsExpireUnlessRefreshed) {
  // This request is for 32 kbit/s and the next for 100, from two senders. While both stand, the
  // lower one counts.
  const Bytes tight = Hex("80c90001 22222222 83cd0004 22222222 00000000 11111111 00fa0000");
  const Bytes loose = Hex("80c90001 33333333 83cd0004 33333333 00000000 11111111 030d4000");
  near.Receive({tight, loose});
  Run(near, 20000);
  near.Receive(loose);
  // Now 25 s after both requests. The loose one was refreshed at 20 s; the tight one is at the end
  // of its life but still holds, and 10 ms later it is gone.
  Run(near, 5000);
  EXPECT_THAT(near.TakeEvents(), Each("bandwidth 32"));
  Run(near, 10);
  EXPECT_THAT(near.TakeEvents(), ElementsAre("bandwidth 100"));
}

TEST_F(TimingTest, LipSyncComparesTheDelayOfTwoSenderReports) {
  Endpoint video(Medium::kVideo);
  Endpoint farAudio(Medium::kAudio, kFar);
  Endpoint farVideo(Medium::kVideo, kFar);
  ASSERT_EQ(video->RegisterSyncModule(near.Get()), 0);
  near.Receive(RtpPacket(kPcmu, 1, 0, kFrame));
  video.Receive(RtpPacket(kI420, 1, 0, kFrame));
  video.TakeEvents();
  const auto report = [&](Endpoint& from, Endpoint& to, uint32_t delayMs) {
    EXPECT_EQ(from->SetRTCPStatus(RTCPMethod::kCompound), 0);
    EXPECT_EQ(from->SendRTCP(kRtcpFlagSr), 0);
    clock.Advance(delayMs);
    to.Receive(from.TakeRtcp());
  };
  report(farAudio, near, 20);
  // Counts as part of the video delay: 70 + 30 - 20 for the audio gives the 80 ms expected below.
  EXPECT_EQ(farVideo->SetCameraDelay(30), 0);
  report(farVideo, video, 70);
  // A report that took 1100 ms adds no second event, as the size check shows.
  report(farVideo, video, 1100);
  ASSERT_EQ(video.events.size(), 1U);
  // Two differences are each cut to whole milliseconds.
  EXPECT_THAT(video.events[0], testing::MatchesRegex("sync (7[89]|8[012])"));
}

// A video call through a queue that drains at a set rate. The encoder follows OnNetworkChanged.
TEST_F(TimingTest, AHalvedBottleneckSlowsTheSenderDown) {
  Endpoint sender(Medium::kVideo, kNear);
  Endpoint receiver(Medium::kVideo, kFar);
  for (Endpoint* endpoint : {&sender, &receiver}) {
    EXPECT_EQ((*endpoint)->SetRTCPStatus(RTCPMethod::kNonCompound), 0);
  }
  EXPECT_EQ(receiver->SetTMMBRStatus(true), 0);
  EXPECT_EQ(sender->SetSendingStatus(true), 0);
  // The assignment in the argument gives the simulated encoder the same start rate as the module,
  // 800 kbit/s.
  EXPECT_EQ(sender->SetSendBitrate(sender.networkBitrateBps = 800000, 50, 800), 0);
  SimulatedNetwork<> forward({.delayMs = 20});
  SimulatedNetwork<> backward({.delayMs = 20});
  Random random(1);

  constexpr int kHalvedAtMs = 20000;
  double queueEmptyAtMs = 0;
  std::optional<int> overUseAtMs;
  uint32_t lowestRequestKbit = UINT32_MAX;
  uint32_t lowestAnnouncedKbit = UINT32_MAX;
  double lateBits = 0;
  for (int ms = 0; ms < 80000; ++ms, clock.Advance(1)) {
    const double capacityKbps = ms < kHalvedAtMs ? 1000 : 500;
    if (ms % 33 == 0) {
      // The bytes of a 33 ms frame at the current rate, varied by up to 10 % either way: about
      // 3300 at 800 kbit/s.
      const double bytes = sender.networkBitrateBps / 8.0 * 0.033 * (0.9 + 0.2 * random.Uniform());
      sender.Send(kI420, ms * 90, Bytes(static_cast<size_t>(bytes)), kVideoFrameDelta);
    }
    for (const Bytes& packet : sender.TakeRtp()) {
      const double bits = (packet.size() + 28) * 8.0;
      // A packet starts when the queue runs empty, or now if it already has. 1 kbit/s is one bit a
      // millisecond, so 1000 bytes and 28 of IP and UDP headers, 8224 bits, take 16.4 ms at 500
      // kbit/s.
      queueEmptyAtMs = std::max<double>(queueEmptyAtMs, ms) + bits / capacityKbps;
      forward.Send(std::llround(queueEmptyAtMs), packet);
      if (ms >= 40000) lateBits += bits;
    }
    receiver.Receive(forward.Receive(ms));
    receiver.delivered.clear();
    sender.Receive(backward.Receive(ms));
    EXPECT_EQ(sender->Process(), 0);
    EXPECT_EQ(receiver->Process(), 0);

    for (const Bytes& packet : receiver.TakeRtcp()) {
      backward.Send(ms, packet);
      // Only an over-use sends a TMMBR without a report in front.
      if (packet[1] == 205 && !overUseAtMs) overUseAtMs = ms;
      if (const auto tuple = FindTuple(packet, RtcpItemKind::kTmmbrItem)) {
        lowestRequestKbit = std::min(lowestRequestKbit, tuple->bitrateKbit);
      }
    }
    for (const Bytes& packet : sender.TakeRtcp()) {
      // RTCP goes around the queue, so the bottleneck holds up media only.
      forward.Send(ms, packet);
      if (const auto tuple = FindTuple(packet, RtcpItemKind::kTmmbnItem)) {
        lowestAnnouncedKbit = std::min(lowestAnnouncedKbit, tuple->bitrateKbit);
      }
    }
  }

  // The first over-use must be seen within a second of the halving and not before it, while 800
  // kbit/s still fit into 1000.
  EXPECT_THAT(overUseAtMs, testing::Optional(AllOf(Ge(kHalvedAtMs), Le(kHalvedAtMs + 1000))));
  EXPECT_LT(lowestRequestKbit, 500U);
  EXPECT_LT(lowestAnnouncedKbit, 500U);
  // Bits over 40000 ms are kbit/s. The upper bound is the halved capacity, and the lower one shows
  // that the rate has not collapsed.
  EXPECT_THAT(lateBits / 40000, AllOf(Ge(350), Le(500))) << "kbit/s over the last 40 s";
  EXPECT_LT(queueEmptyAtMs - 80000, 500) << "the queue has drained";
}

}  // namespace
}  // namespace kavrel::test
