#include <gmock/gmock.h>

#include "endpoint.h"

namespace kavrel::test {
namespace {

using testing::ElementsAre;

const Bytes kFrame = Hex("aabb");

TEST(AudioSend, WritesHeaderCsrcsAndLevel) {
  Endpoint near;
  const uint32_t csrcs[] = {7, 8};
  EXPECT_EQ(near->SetSequenceNumber(0xFFFF), 0);
  EXPECT_EQ(near->SetStartTimestamp(0xFFFFFFF0), 0);
  near.Send(kPcma, 0x20, kFrame);
  EXPECT_EQ(near->SetCSRCs(csrcs, 2), 0);
  EXPECT_EQ(near->SetRTPAudioLevelIndicationStatus(true, 1), 0);
  EXPECT_EQ(near->SetAudioLevel(30), 0);
  near.Send(kPcma, 0x30, kFrame);
  EXPECT_EQ(near->SetCSRCStatus(false), 0);
  near.Send(kCn, 0x40, kFrame, kAudioFrameComfortNoise);

  EXPECT_THAT(
      near.rtp,
      ElementsAre(Hex("8088ffff 00000010 11111111 aabb"),
                  Hex("92080000 00000020 11111111 00000007 00000008 bede0001 109e0000 aabb"),
                  Hex("900d0001 00000030 11111111 bede0001 101e0000 aabb")));
  uint32_t bytes = 0;
  uint32_t packets = 0;
  EXPECT_EQ(near->DataCountersRTP(&bytes, &packets, nullptr, nullptr), 0);
  EXPECT_EQ(std::pair(bytes, packets), std::pair(6U, 3U));
}

TEST(AudioSend, MarksEachTalkspurt) {
  const struct {
    int8_t type;
    FrameType frame;
    bool marker;
  } steps[] = {{kPcmu, kAudioFrameSpeech, true},        {kPcmu, kAudioFrameSpeech, false},
               {kCn, kAudioFrameComfortNoise, false},   {kCn, kAudioFrameComfortNoise, false},
               {kPcmu, kAudioFrameSpeech, true},        {kPcma, kAudioFrameSpeech, true},
               {kPcma, kAudioFrameComfortNoise, false}, {kPcma, kAudioFrameSpeech, true},
               {kPcma, kAudioFrameSpeech, false}};
  Endpoint near;
  for (const auto& step : steps) {
    ASSERT_EQ(near.Send(step.type, 0, kFrame, step.frame), 0);
    EXPECT_EQ(HeaderOf(near.rtp.back()).markerBit, step.marker) << "packet " << near.rtp.size();
  }
}

TEST(AudioSend, MarkerFollowsAReassignedComfortNoiseType) {
  Endpoint near;
  const auto marked = [&](int8_t type, FrameType frame) {
    EXPECT_EQ(near.Send(type, 0, kFrame, frame), 0);
    return HeaderOf(near.rtp.back()).markerBit;
  };
  ASSERT_EQ(near->DeRegisterSendPayload(kCn16k), 0);
  ASSERT_EQ(near->RegisterSendPayload("iLBC", kCn16k, 8000, 1, 0), 0);
  EXPECT_TRUE(marked(kCn16k, kAudioFrameSpeech)) << "the type now belongs to a codec";

  ASSERT_EQ(near->RegisterSendPayload("CN", 100, 8000, 1, 0), 0);
  ASSERT_EQ(near->RegisterSendPayload("CN", kCn, 8000, 1, 0), 0);
  EXPECT_FALSE(marked(kCn, kAudioFrameComfortNoise)) << "comfort noise is back on its first type";
}

TEST(AudioSend, RedAlwaysNamesTheCodecInside) {
  Endpoint near;
  EXPECT_EQ(near->SetSequenceNumber(1), 0);
  near.SendRed(kPcma, 0, Hex("01"), Hex("00"));
  near.SendRed(kPcma, 160, Hex("0202"), Hex("01"));
  near.SendRed(kPcma, 160 + 0x4000, Hex("03"), Hex("0202"));  // too far for the offset field
  near.SendRed(kPcma, 160 + 0x14010, Hex("04"), Hex("03"));   // and so is this, beyond 16 bits
  near.Send(kCn, 0x20000, Hex("40"), kAudioFrameComfortNoise);
  near.SendRed(kPcma, 0x20100, Hex("06"), Hex("05"));

  EXPECT_THAT(
      near.rtp,
      ElementsAre(Hex("80880001 00000000 11111111 01"),
                  Hex("807f0002 000000a0 11111111 88028001 08 01 0202"),
                  Hex("807f0003 000040a0 11111111 08 03"), Hex("807f0004 000140b0 11111111 08 04"),
                  Hex("800d0005 00020000 11111111 40"), Hex("80880006 00020100 11111111 06")));
}

TEST(AudioSend, ClockFollowsTheCodec) {
  Endpoint near;
  near.SendRed(kL16, 0, kFrame, kFrame);
  EXPECT_EQ(near->CurrentSendFrequencyHz(), 16000);
  near.Send(kCn, 0, kFrame, kAudioFrameComfortNoise);
  EXPECT_EQ(near->CurrentSendFrequencyHz(), 16000);
  near.Send(kG722, 0, kFrame);
  EXPECT_EQ(near->CurrentSendFrequencyHz(), 8000);

  EXPECT_EQ(near->DeRegisterSendPayload(kG722), 0);
  EXPECT_EQ(near.Send(kG722, 0, kFrame), -1);
  EXPECT_EQ(near->RegisterSendPayload("L16", kG722, 32000, 1, 0), 0);
  near.Send(kG722, 0, kFrame);
  EXPECT_EQ(near->CurrentSendFrequencyHz(), 32000);
}

TEST(AudioSend, RefusesWhatDoesNotFit) {
  Endpoint near;
  EXPECT_EQ(near.Send(kPcmu, 0, Bytes(1460)), 0);
  EXPECT_EQ(near.Send(kPcmu, 0, Bytes(1461)), -1);
  EXPECT_EQ(near.Send(kPcmu, 0, Bytes(65536 + 100)), -1);

  near.SendRed(kPcmu, 0, kFrame, kFrame);
  EXPECT_EQ(near.SendRed(kPcmu, 160, Bytes(755), Bytes(700)), 0);
  EXPECT_EQ(near.SendRed(kPcmu, 320, Bytes(756), Bytes(700)), -1);
  EXPECT_EQ(near.SendRed(kPcmu, 480, Bytes(10), Bytes(1024)), -1);
  EXPECT_EQ(near.rtp.size(), 3U);
}

TEST(AudioSend, ResultsWithoutAPacket) {
  Endpoint near;
  EXPECT_EQ(near.Send(kPcmu, 0, {}, kFrameEmpty), 0);
  EXPECT_EQ(near.Send(kPcmu, 0, {}), -1);
  EXPECT_EQ(near.Send(-1, 0, kFrame), -1);
  EXPECT_EQ(near.Send(kEvent, 0, kFrame), -1);
  near.transportFails = true;
  EXPECT_EQ(near.Send(kPcmu, 0, kFrame), -1);
  near.transportFails = false;
  EXPECT_EQ(near->SetSendingMediaStatus(false), 0);
  EXPECT_EQ(near.Send(kPcmu, 0, kFrame), 0);
  EXPECT_TRUE(near.rtp.empty());
  EXPECT_EQ(near->PacketCountSent(), 0U);
}

TEST(AudioSend, ChecksRegistrations) {
  Endpoint near;
  EXPECT_EQ(near->RegisterSendPayload("pcmu", kPcmu, 8000, 2, 64000), 0);
  EXPECT_EQ(near->RegisterSendPayload("PCMU", kPcmu, 8000, 1, 32000), -1);
  EXPECT_EQ(near->RegisterSendPayload("PCMU", kPcmu, 16000, 1, 0), -1);
  EXPECT_EQ(near->RegisterSendPayload("PCMA", kPcmu, 8000, 1, 0), -1);
  EXPECT_EQ(near->RegisterSendPayload("CN", 50, 11025, 1, 0), -1);
  EXPECT_EQ(near->RegisterSendPayload(nullptr, 50, 8000, 1, 0), -1);
  EXPECT_EQ(near->RegisterSendPayload(std::string(32, 'x').c_str(), 50, 8000, 1, 0), -1);
  EXPECT_EQ(near->RegisterSendPayload(std::string(31, 'x').c_str(), 50, 8000, 1, 0), 0);

  EXPECT_EQ(near->SetRTPKeepaliveStatus(true, kPcmu, 5000), -1);
  EXPECT_EQ(near->SetRTPKeepaliveStatus(true, 51, 999), -1);
  EXPECT_EQ(near->SetRTPKeepaliveStatus(true, -1, 5000), -1);
  EXPECT_EQ(near->SetRTPKeepaliveStatus(true, 51, 60000), 0);
  EXPECT_EQ(near->RegisterSendPayload("PCMU", 51, 8000, 1, 0), -1);

  EXPECT_EQ(near->SetRTPAudioLevelIndicationStatus(true, 15), -1);
  EXPECT_EQ(near->SetAudioLevel(128), -1);
  EXPECT_EQ(near->SetSendREDPayloadType(-2), -1);
}

TEST(TelephoneEventSend, ReplacesTheAudioWhileItLasts) {
  Endpoint near;
  const uint32_t csrc = 7;
  EXPECT_EQ(near->SetCSRCs(&csrc, 1), 0);
  EXPECT_EQ(near->SetSequenceNumber(1), 0);
  ASSERT_EQ(near->SendTelephoneEventOutband(5, 60, 10), 0);
  for (uint32_t timestamp = 0x100; timestamp <= 0x100 + 640; timestamp += 160) {
    ASSERT_EQ(near.Send(kPcmu, timestamp, kFrame), 0);
  }
  EXPECT_THAT(near.events, ElementsAre("play 5 60 10"));
  EXPECT_THAT(near.rtp, ElementsAre(Hex("80ea0001 00000100 11111111 050a00a0"),
                                    Hex("806a0002 00000100 11111111 050a0140"),
                                    Hex("806a0003 00000100 11111111 058a01e0"),
                                    Hex("806a0004 00000100 11111111 058a01e0"),
                                    Hex("806a0005 00000100 11111111 058a01e0"),
                                    Hex("81800006 00000380 11111111 00000007 aabb")));
}

TEST(TelephoneEventSend, KeepsToThePacketIntervalInSilence) {
  Endpoint near;
  EXPECT_EQ(near->SetAudioPacketSize(240), 0);
  EXPECT_EQ(near->SendTelephoneEventOutband(1, 1000, 0), 0);
  for (uint32_t timestamp = 800; timestamp <= 800 + 480; timestamp += 80) {
    near.Send(kPcmu, timestamp, {}, kFrameEmpty);
  }
  ASSERT_EQ(near.rtp.size(), 2U);
  EXPECT_EQ(Tail(near.rtp[1], 12), Hex("010001e0"));
}

TEST(TelephoneEventSend, CutsALongEventIntoSegments) {
  Endpoint near;
  EXPECT_EQ(near->SendTelephoneEventOutband(1, 10000, 0), 0);
  for (const uint32_t timestamp : {0U, 65000U, 65600U, 65600U + 14465U}) {
    near.Send(kPcmu, timestamp, kFrame);
  }
  ASSERT_EQ(near.rtp.size(), 6U);
  EXPECT_EQ(Tail(near.rtp[1], 4), Hex("00000000 11111111 0100ffff"));
  EXPECT_EQ(Tail(near.rtp[2], 4), Hex("00010040 11111111 01000041"));
  EXPECT_EQ(Tail(near.rtp[5], 4), Hex("00010040 11111111 01803881"));
}

TEST(TelephoneEventSend, QueueIsBoundedAndEmptiedByInit) {
  Endpoint near;
  for (uint8_t key = 0; key < 20; ++key) ASSERT_EQ(near->SendTelephoneEventOutband(key, 100, 0), 0);
  EXPECT_EQ(near->SendTelephoneEventOutband(0, 100, 0), -1);
  near.Send(kPcmu, 0, kFrame);

  EXPECT_EQ(near->InitSender(), 0);
  EXPECT_EQ(near->SendTelephoneEventOutband(0, 100, 0), -1);
  EXPECT_EQ(near->RegisterSendPayload("PCMU", kPcmu, 8000, 1, 0), 0);
  near.Send(kPcmu, 160, kFrame);
  ASSERT_EQ(near.rtp.size(), 1U);
  EXPECT_EQ(HeaderOf(near.rtp[0]).payloadType, kPcmu);
}

}  // namespace
}  // namespace kavrel::test
