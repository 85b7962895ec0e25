// Whole calls over a bad network, on a stepped clock so that the statistics can be checked.
#include <gtest/gtest.h>

#include "support/measures.h"
#include "support/speech.h"
#include "system/listening.h"
#include "win32_control/kernel.h"

namespace kavrel::test {
namespace {

constexpr int kRateHz = 16000;
constexpr NetworkConditions kBadNetwork = {.loss = 0.05, .delayMs = 20, .jitterMs = 60};

double Percent(uint16_t rateQ14) { return rateQ14 / 163.84; }

class SteppedCall : public TwoEngineCall {
 public:
  SteppedCall() {
    advanceClock = [this](uint32_t ms) { _clock.Advance(ms); };
  }

 private:
  win32::SteppedClock _clock;
};

// That every pull gives 10 ms is checked by Party::Play.
TEST(BadNetwork, EverySendCodecStaysIntelligibleAndTheStatisticsAreTrue) {
  constexpr int kFirstSequenceNumber = 1000;
  const Samples speech = Speech(kRateHz, 15);
  for (const CodecInst& codec : SendCodecs(TestEngine())) {
    SCOPED_TRACE(NameOf(codec));
    SteppedCall call;
    const int channel = call.alice.AddChannel(codec);
    call.bob.AddChannel(call.bob.Codec("PCMU", 8000));
    // With RTCP on, the figures would be those of the last report instead of the whole call.
    ASSERT_EQ(call.bob.rtp.SetRTCPStatus(channel, false), 0);
    ASSERT_EQ(call.alice.sync.SetInitSequenceNumber(channel, kFirstSequenceNumber), 0);
    call.alice.Start(channel);
    call.bob.Start(channel);

    // Only between two packets that arrive can a receiver know what it has missed.
    SimulatedNetwork<WirePacket>& network = call.toBob.rtp;
    network.conditions = {.delayMs = kBadNetwork.delayMs};
    call.Listen(100);
    network.conditions = kBadNetwork;
    Samples heard = call.Talk(speech);
    RTCPStatistics stats;
    NetworkStatistics playout;
    ASSERT_EQ(call.bob.jitter.GetNetworkStatistics(channel, playout), 0);
    network.conditions.loss = 0;
    Append(heard, call.Listen(100));
    ASSERT_EQ(call.alice.base.SetOnHoldStatus(channel, true, kHoldSending), 0);
    Append(heard, call.Listen(200));
    ASSERT_EQ(call.bob.rtp.GetRTCPStatistics(channel, stats), 0);

    const double lostPercent = 100.0 * network.lost / network.sent;
    EXPECT_GT(Likeness(speech, heard, kRateHz), kSameSpeech);
    EXPECT_NEAR(LevelDb(heard), LevelDb(speech), 2.5);

    EXPECT_EQ(stats.packetsReceived, network.sent - network.lost);
    EXPECT_EQ(stats.cumulativeLost, static_cast<unsigned>(network.lost));
    EXPECT_EQ(stats.fractionLost, 255 * network.lost / network.sent);
    EXPECT_EQ(stats.extendedMax, static_cast<unsigned>(kFirstSequenceNumber + network.sent - 1));
    // Two delays drawn from a range differ by a third of it on average; overtaken packets, which
    // differ most, do not count.
    EXPECT_NEAR(1000.0 * stats.jitterSamples / RtpClockHz(codec), kBadNetwork.jitterMs / 3, 9);

    // To the listener, a packet that comes too late is lost as well.
    EXPECT_NEAR(Percent(playout.packetLossRate), lostPercent + Percent(playout.discardRate), 1);
    EXPECT_LT(Percent(playout.discardRate), 3);
    EXPECT_NEAR(playout.preferredBufferSizeMs, 90, 50);
  }
}

TEST(BadNetwork, AdaptiveXunoLeavesItsStartingRateAndStaysIntelligible) {
  constexpr int kAdaptive = -1;
  constexpr int kStartBps = 12000;
  const Samples speech = Speech(kRateHz, 10);
  SteppedCall call;
  CodecInst codec = call.alice.Codec("XUNO", kRateHz);
  codec.rate = kAdaptive;
  const int channel = call.Connect(codec);
  ASSERT_EQ(call.alice.codec.SetXUNOInitTargetRate(channel, kStartBps), 0);
  call.toBob.rtp.conditions = {.loss = 0.02, .delayMs = 20, .jitterMs = 10};

  // Bob's estimate of the path comes back inside his own packets.
  call.Talk(speech);
  EXPECT_GT(Likeness(speech, call.Talk(speech), kRateHz), kSameSpeech);
  ASSERT_EQ(call.alice.codec.GetSendCodec(channel, codec), 0);
  EXPECT_GT(codec.rate, kStartBps + 4000);
}

TEST(BadNetwork, RedundancyMakesUpForMostLosses) {
  const auto concealedPercent = [](bool redundancy) {
    SteppedCall call;
    const int channel = call.Connect(call.alice.Codec("PCMU", 8000));
    call.alice.Must(call.alice.rtp.SetFECStatus(channel, redundancy));
    call.bob.Must(call.bob.sync.SetMinimumPlayoutDelay(channel, 60));
    call.toBob.rtp.conditions = {.loss = 0.1};
    call.Talk(Speech(kRateHz, 15));
    NetworkStatistics playout;
    call.bob.Must(call.bob.jitter.GetNetworkStatistics(channel, playout));
    return Percent(playout.expandRate);
  };
  EXPECT_NEAR(concealedPercent(false), 10, 3);
  EXPECT_LT(concealedPercent(true), 2.5);
}

TEST(BadNetwork, ReportsTellTheSenderTheLossAndTheRoundTrip) {
  SteppedCall call;
  const int channel = call.Connect(call.alice.Codec("G722", kRateHz));
  call.toBob.rtp.conditions = {.loss = 0.2, .delayMs = 70};
  call.toBob.rtcp.conditions.delayMs = 70;
  call.toAlice.rtcp.conditions.delayMs = 30;
  call.Listen(30'000);

  StatValue roundTripMs;
  ASSERT_EQ(call.alice.report.GetRoundTripTimeSummary(channel, roundTripMs), 0);
  // A report from the timer thread may wait one step in each direction.
  EXPECT_GE(roundTripMs.min, 99);
  EXPECT_LE(roundTripMs.max, 121);

  unsigned unused = 0;
  unsigned short fractionLost = 0;
  ASSERT_EQ(call.alice.rtp.GetRemoteRTCPData(channel, unused, unused, unused, unused, nullptr,
                                             &fractionLost),
            0);
  EXPECT_NEAR(fractionLost / 256.0, 0.2, 0.12);
}

}  // namespace
}  // namespace kavrel::test
