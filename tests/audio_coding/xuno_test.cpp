// xUNO in the module: one wrapper behind two rows and both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "audio_coding/simulated_call.h"
#include "support/measures.h"
#include "support/speech.h"

namespace kavrel::test {
namespace {

// Given as the rate, this lets the send bitrate follow the bandwidth estimates instead of staying
// fixed.
constexpr int kAdaptive = -1;

CodecInst Xuno(int rateHz, int rateBps, int packetSize = 0) {
  CodecInst codec = TableCodec("XUNO", rateHz, packetSize);
  codec.rate = rateBps;
  return codec;
}

// The packets that the sender makes of `input`, which are also delivered.
std::vector<RtpPacket> Send(SimulatedCall& call, const Samples& input) {
  std::vector<RtpPacket> packets;
  // The drop hook serves as a tap here: it copies each packet and returns false, so that nothing
  // is lost.
  call.drop = [&](const RtpPacket& packet) {
    packets.push_back(packet);
    return false;
  };
  call.Run(input);
  // The hook refers to the local vector, so it must not outlive this function.
  call.drop = nullptr;
  return packets;
}

size_t LargestPayload(const std::vector<RtpPacket>& packets) {
  size_t largest = 0;
  for (const RtpPacket& packet : packets) largest = std::max(largest, packet.payload.size());
  return largest;
}

// A tone that only the codec's rate can carry must come out at its own frequency and level.
void ExpectToneArrives(SimulatedCall& call, int rateHz) {
  // 14 kHz lies above the 8 kHz that sampling at 16000 can carry, so it arrives only if both ends
  // really work at 32000.
  const double toneHz = rateHz == 32000 ? 14000 : 1000;
  call.Run(Tone(toneHz, rateHz, rateHz * 6 / 10, 1000));
  EXPECT_EQ(call.receiver->PlayoutFrequency(), rateHz);
  // Only the last 50 ms of the 0.6 s are measured, which leaves out the start and any change of
  // codec. At 32000 that is 1600 samples.
  EXPECT_NEAR(ToneAmplitude(std::span(call.output).last(rateHz / 20), toneHz, rateHz), 1000, 250);
}

TEST(XunoRows, TheDecoderFollowsThePayloadTypeWhicheverRowWasRegisteredLast) {
  SimulatedCall call(Xuno(32000, 56000));
  for (const int rateHz : {16000, 32000, 16000, 32000}) {
    SCOPED_TRACE(rateHz);
    call.UseCodec(Xuno(rateHz, 56000));
    // 48000 - rateHz turns 16000 into 32000 and back, so the row registered last is the one that
    // the packets do not use.
    ASSERT_EQ(call.receiver->RegisterReceiveCodec(Xuno(48000 - rateHz, 32000)), 0);
    ExpectToneArrives(call, rateHz);

    CodecInst codec;
    ASSERT_EQ(call.receiver->ReceiveCodec(codec), 0);
    EXPECT_EQ(codec.plfreq, rateHz);
    // A reset must keep the rate that the payload type chose, hence the second tone without a new
    // registration.
    ASSERT_EQ(call.receiver->ResetDecoder(), 0);
    ExpectToneArrives(call, rateHz);
  }
}

TEST(XunoRows, EitherOutlivesTheOtherAndMayTakeItsPayloadType) {
  for (const int rateHz : {16000, 32000}) {
    SCOPED_TRACE(rateHz);
    CodecInst kept = Xuno(rateHz, 56000);
    const CodecInst other = Xuno(48000 - rateHz, 56000);
    SimulatedCall call(other);
    call.UseCodec(kept);
    // Both rows are registered at this point. Removing one must leave the decoder that the other
    // still needs.
    ASSERT_EQ(call.receiver->UnregisterReceiveCodec(other.pltype), 0);
    ExpectToneArrives(call, rateHz);

    ASSERT_EQ(call.receiver->RegisterReceiveCodec(other), 0);
    ASSERT_EQ(call.receiver->UnregisterReceiveCodec(other.pltype), 0);
    // The payload type has just been freed, so the remaining row can move to it. UseCodec tells
    // both ends, and the packets then carry the new number.
    kept.pltype = other.pltype;
    call.UseCodec(kept);
    ExpectToneArrives(call, rateHz);
    EXPECT_EQ(call.receiver->ReceiveFrequency(), rateHz);

    ASSERT_EQ(call.receiver->UnregisterReceiveCodec(kept.pltype), 0);
    // No estimate may be left once the row is gone, even though it was first registered under
    // another number. Registering it again must bring the decoder back.
    EXPECT_EQ(call.receiver->DecoderEstimatedBandwidth(), -1);
    call.UseCodec(kept);
    ExpectToneArrives(call, rateHz);
  }
}

TEST(XunoRows, ReceivingAndSendingDoNotDisturbEachOther) {
  SimulatedCall call(Xuno(16000, 20000));
  ExpectToneArrives(call, 16000);
  CodecInst codec;
  ASSERT_EQ(call.receiver->ReceiveCodec(codec), 0);
  // The receiving side reports 32000 and 960 samples, or 60 ms, although the call was set up with
  // 20000.
  EXPECT_EQ(std::pair(codec.rate, codec.pacsize), std::pair(32000, 960));
  EXPECT_EQ(call.receiver->SendCodec(codec), -1);

  // Each module now also gets the opposite direction at the other rate, and that direction is
  // initialized again. The running 16 kHz stream and the sender's settings must come through
  // unchanged.
  ASSERT_EQ(call.sender->RegisterReceiveCodec(Xuno(32000, 56000)), 0);
  ASSERT_EQ(call.sender->InitializeReceiver(), 0);
  ASSERT_EQ(call.receiver->RegisterSendCodec(Xuno(32000, 56000)), 0);
  ASSERT_EQ(call.receiver->InitializeSender(), 0);
  ExpectToneArrives(call, 16000);
  ASSERT_EQ(call.sender->SendCodec(codec), 0);
  EXPECT_EQ(std::tuple(codec.plfreq, codec.rate, codec.pacsize), std::tuple(16000, 20000, 480));
}

TEST(XunoRates, EstimatesFromTheFarEndBecomeIndexes) {
  struct Case {
    int rateHz, estimateBps, settledBps;
  };
  // Estimates outside the range settle at its ends: 5000 becomes 10000, and 40000 becomes 32000 at
  // 16 kHz. Inside it the result need not be the nearest step: 11150 settles at 12355, but 11200
  // at 11115.
  for (const Case& c : {Case{16000, 11200, 11115},
                        {16000, 12000, 12355},
                        {16000, 11150, 12355},
                        {16000, 5000, 10000},
                        {16000, 40000, 32000},
                        {32000, 40000, 40671},
                        {32000, 60000, 56000}}) {
    SimulatedCall call(Xuno(c.rateHz, kAdaptive));
    EXPECT_EQ(call.sender->SendBitrate(), c.rateHz == 16000 ? 20000 : 56000);
    // The value is checked only after 150 equal estimates, when it has had time to settle.
    for (int i = 0; i < 150; ++i)
      ASSERT_EQ(call.sender->SetReceivedEstimatedBandwidth(c.estimateBps), 0);
    EXPECT_NEAR(call.sender->SendBitrate(), c.settledBps, 2) << c.estimateBps;
  }
}

TEST(XunoRates, ThePacketLengthFollowsTheEstimateWithoutLosingASample) {
  for (const int rateHz : {16000, 32000}) {
    SimulatedCall call(Xuno(rateHz, kAdaptive));
    std::vector<RtpPacket> packets;
    // Going from 60 ms to 30 and back tests the change of length in both directions within one
    // call.
    for (const auto& [estimateBps, packetMs] : {std::pair{12000, 60}, {56000, 30}, {12000, 60}}) {
      for (int i = 0; i < 50; ++i)
        EXPECT_EQ(call.sender->SetReceivedEstimatedBandwidth(estimateBps), 0);
      const size_t start = call.blocks.size();
      packets = Send(call, Speech(rateHz, 1.2));
      // The last two packets show the length that has settled. 60 ms at 16000 and 30 ms at 32000
      // both make 960 samples.
      EXPECT_EQ(packets.back().info.header.timestamp - packets.end()[-2].info.header.timestamp,
                packetMs * rateHz / 1000u);
      // Each run of 1.2 s plays 120 blocks, so at most ten may be something other than normal
      // speech.
      EXPECT_GE(call.Count(kNormalSpeech, start), 110);
    }
    // The last packet covers up to 60 ms and less than another packet may still wait in the
    // encoder, so a gap of 120 ms or more would mean lost input.
    EXPECT_LT(call.inputTimestamp - packets.back().info.header.timestamp, 120u * rateHz / 1000);
    EXPECT_GT(call.receiver->DecoderEstimatedBandwidth(), 9999);
  }
}

TEST(XunoRates, ModesAndLimitsChangeDuringACall) {
  const Samples speech = Speech(16000, 1.8);
  SimulatedCall call(Xuno(16000, 32000));
  // The estimator can be configured only in adaptive mode. The same call succeeds below, once the
  // rate is kAdaptive.
  EXPECT_EQ(call.sender->ConfigXUNOBandwidthEstimator(30, 15000, true), -1);
  EXPECT_GT(LargestPayload(Send(call, speech)), 130u);
  ASSERT_EQ(call.sender->SetXUNOMaxRate(32000), 0);
  // 32000 bit/s over a 30 ms packet is 120 bytes. Before the limit, single packets could exceed
  // that.
  EXPECT_LE(LargestPayload(Send(call, speech)), 120u);
  EXPECT_EQ(call.sender->SetXUNOMaxPayloadSize(65535), -1);

  ASSERT_EQ(call.sender->RegisterSendCodec(Xuno(16000, kAdaptive)), 0);
  // 30 packets for 1.8 s are 60 ms each; the 60 packets after the configuration are 30 ms each.
  EXPECT_EQ(Send(call, speech).size(), 30u);
  ASSERT_EQ(call.sender->ConfigXUNOBandwidthEstimator(30, 15000, true), 0);
  EXPECT_EQ(call.sender->SendBitrate(), 15000);
  EXPECT_EQ(Send(call, speech).size(), 60u);

  ASSERT_EQ(call.sender->RegisterSendCodec(Xuno(16000, 10000)), 0);
  // Resetting the encoder must not bring back the adaptive mode or its 15000.
  ASSERT_EQ(call.sender->ResetEncoder(), 0);
  EXPECT_EQ(call.sender->SendBitrate(), 10000);
  EXPECT_LT(LargestPayload(Send(call, speech)), 90u);
}

TEST(XunoCall, RedundantCopiesMakeUpForIsolatedLosses) {
  for (const int rateHz : {16000, 32000}) {
    const Samples speech = Speech(rateHz, 6);
    SimulatedCall call(Xuno(rateHz, 56000));
    EXPECT_EQ(call.sender->SetFECStatus(true), 0);
    // The extra delay gives a later packet, which carries the copy, time to arrive before the lost
    // one is due.
    EXPECT_EQ(call.receiver->SetMinimumPlayoutDelay(90), 0);
    call.Run(speech);
    // Every third number is dropped, so no two neighbours are lost together.
    call.drop = [](const RtpPacket& packet) { return packet.info.header.sequenceNumber % 3 == 0; };
    call.Run(speech);
    // The first six seconds fill blocks 0 to 599, so only the lossy part is counted.
    EXPECT_EQ(call.Count(kPLC, 600), 0);
    EXPECT_NEAR(LevelDb(std::span(call.output).last(speech.size())), LevelDb(speech), 1);
  }
}

TEST(XunoCall, PausesBecomeComfortNoiseWithFramesOfEitherLength) {
  // The two pairs bring about the short and the long packets that the name speaks of.
  for (const auto& [rateHz, estimateBps] : {std::pair{16000, 32000}, {32000, 12000}}) {
    SimulatedCall call(Xuno(rateHz, kAdaptive));
    ASSERT_EQ(call.sender->SetVAD(true, true, kVadModeVeryAggressive), 0);
    for (int i = 0; i < 50; ++i)
      EXPECT_EQ(call.sender->SetReceivedEstimatedBandwidth(estimateBps), 0);
    const Samples speech = Speech(rateHz, 3);
    call.Run(speech);
    call.Run(WhiteNoise(1, 2 * rateHz, 30));
    // The noise plays in blocks 300 to 499. Its first second is left for the change, and the
    // second one must be comfort noise throughout.
    EXPECT_EQ(call.Count(kCNG, 400), 100);
    call.Run(speech);
    EXPECT_NEAR(LevelDb(std::span(call.output).last(speech.size())), LevelDb(speech), 1.5);
  }
}

// The thread sanitizer is the judge here: all three threads reach the one codec instance.
TEST(XunoCall, CaptureNetworkAndPlayoutThreadsMayShareAModule) {
  SimulatedCall source(Xuno(16000, 32000));
  const Samples speech = Speech(16000, 1.5);
  std::vector<RtpPacket> packets = Send(source, speech);
  // Every ten packets the payload type moves to the other row's, which is one higher, so the
  // decoder switches rates while the other threads are running.
  for (size_t i = 0; i < packets.size(); ++i) packets[i].info.header.payloadType += i / 10 % 2;

  SimulatedCall call(Xuno(16000, kAdaptive));
  for (const int rateHz : {16000, 32000})
    EXPECT_EQ(call.sender->RegisterReceiveCodec(Xuno(rateHz, 32000)), 0);
  // Both threads are declared after the data they use, so they are joined before any of it is
  // destroyed, even if the test returns early.
  const std::jthread network([&] {
    for (const RtpPacket& packet : packets) EXPECT_EQ(Deliver(*call.sender, packet), 0);
  });
  const std::jthread playout([&] {
    AudioFrame frame;
    for (int block = 0; block < 150; ++block)
      EXPECT_EQ(call.sender->PlayoutData10Ms(16000, frame), 0);
  });
  call.Run(speech);
  // At 60 ms a packet, 1.5 s of speech makes 25.
  EXPECT_GE(call.network.sent, 24);
}

}  // namespace
}  // namespace kavrel::test
