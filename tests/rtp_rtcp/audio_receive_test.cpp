#include <gmock/gmock.h>

#include "endpoint.h"

namespace kavrel::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const Bytes kFrame = Hex("aabb");

struct Loss {
  int fraction = 0;
  uint32_t cumulative = 0;
  uint32_t extendedMax = 0;

  bool operator==(const Loss&) const = default;
};

Loss ReceiveAndReport(Endpoint& near, std::initializer_list<uint16_t> sequenceNumbers) {
  for (const uint16_t number : sequenceNumbers) near.Receive(RtpPacket(kPcmu, number, 0, kFrame));
  uint8_t fraction = 0;
  Loss loss;
  EXPECT_EQ(near->StatisticsRTP(&fraction, &loss.cumulative, &loss.extendedMax, nullptr, nullptr),
            0);
  loss.fraction = fraction;
  return loss;
}

TEST(AudioReceive, DeliversWhatLiesBetweenHeaderAndPadding) {
  Endpoint near;
  ASSERT_EQ(near.Receive(Hex("b2880102 03040506 22222222 00000007 00000008 abcd0001 ffffffff"
                             "aabb 000003")),
            0);
  ASSERT_EQ(near.delivered.size(), 1U);
  const auto& [payload, info] = near.delivered[0];
  EXPECT_EQ(payload, kFrame);
  EXPECT_EQ(info.header.markerBit, 1);
  EXPECT_EQ(info.header.sequenceNumber, 0x0102);
  EXPECT_EQ(info.header.timestamp, 0x03040506U);
  EXPECT_EQ(info.header.headerLength, 28);
  EXPECT_EQ(info.type.Audio.numEnergy, 2);
  EXPECT_EQ(info.type.Audio.channel, 1);
  EXPECT_EQ(info.frameType, kAudioFrameSpeech);
  EXPECT_THAT(near.events, ElementsAre("media", "ssrc", "PCMA 8 8000", "csrc 7 1", "csrc 8 1"));
}

TEST(AudioReceive, RefusesBadPacketsAndStaysAsItWas) {
  Endpoint near;
  near.Receive(RtpPacket(kPcmu, 1, 0, kFrame));
  near.TakeEvents();
  for (const char* packet : {
           "80000002 000000",                             // shorter than any packet
           "80000002 00000000 222222",                    // shorter than the header
           "40000002 00000000 22222222 aa",               // version 1
           "82000002 00000000 22222222 00000007",         // a CSRC missing
           "90000002 00000000 22222222 bede0001",         // the extension missing
           "a0000002 00000000 22222222 aa03",             // more padding than payload
           "a0000002 00000000 22222222 aa00",             // a padding count of 0
           "80370002 00000000 22222222 aa",               // an unknown type
           "807f0002 00000000 22222222 37aa",             // the same inside RED
           "807f0002 00000000 22222222 7faa",             // RED inside RED
           "806a0002 00000000 22222222 010000a0 010000",  // one and three quarters of an event
       }) {
    EXPECT_EQ(near.Receive(Hex(packet)), -1) << packet;
  }
  EXPECT_EQ(near->IncomingPacket(nullptr, 100), -1);
  EXPECT_EQ(near->SetSSRCFilter(true, kFar), 0);
  EXPECT_EQ(near.Receive(RtpPacket(kPcmu, 2, 0, kFrame, 5)), -1);

  EXPECT_EQ(ReceiveAndReport(near, {2}), (Loss{0, 0, 2}));
  EXPECT_EQ(near.delivered.size(), 2U);
  EXPECT_THAT(near.events, IsEmpty());
}

TEST(AudioReceive, AsksForADecoderOnlyWhenItNeedsOne) {
  Endpoint near;
  const auto events = [&](int8_t type) {
    near.Receive(RtpPacket(type, 1, 0, Hex("01800000")));
    return near.TakeEvents();
  };
  events(kPcmu);
  EXPECT_THAT(events(kCn), IsEmpty());
  EXPECT_TRUE(near.delivered.back().info.type.Audio.isCNG);
  EXPECT_THAT(events(kEvent), IsEmpty());
  EXPECT_THAT(events(kPcmu), IsEmpty());
  EXPECT_THAT(events(kG722), ElementsAre("G722 9 16000"));

  near.decoderFails = true;
  EXPECT_EQ(near.Receive(RtpPacket(kPcma, 1, 0, kFrame)), -1);
  EXPECT_EQ(near.Receive(RtpPacket(kPcma, 2, 0, kFrame)), 0);
}

TEST(AudioReceive, KeepsItsRegistry) {
  Endpoint near;
  for (const int8_t type : {64, 72, 79}) {
    EXPECT_EQ(near->RegisterReceivePayload("x", type, 8000, 1, 0), -1);
  }
  EXPECT_EQ(near->RegisterReceivePayload(std::string(32, 'x').c_str(), 50, 8000, 1, 0), -1);
  EXPECT_EQ(near->RegisterReceivePayload("CN", 50, 11025, 1, 0), -1);
  EXPECT_EQ(near->RegisterReceivePayload("PCMU", kPcmu, 8000, 2, 0), -1);

  ASSERT_EQ(near->RegisterReceivePayload("pcmu", 50, 8000, 1, 64000), 0);
  int8_t type = 0;
  EXPECT_EQ(near->ReceivePayloadType("PCMU", 8000, 1, &type, 32000), -1);
  EXPECT_EQ(near->ReceivePayloadType("PCMU", 8000, 1, &type, 0), 0);
  EXPECT_EQ(type, 50);
  EXPECT_EQ(near.Receive(RtpPacket(kPcmu, 1, 0, kFrame)), -1);

  char name[kPayloadNameBytes];
  near.Receive(RtpPacket(50, 1, 0, kFrame));
  ASSERT_EQ(near->RemotePayload(name, &type, nullptr, nullptr), 0);
  EXPECT_STREQ(name, "pcmu");
  EXPECT_EQ(near->DeRegisterReceivePayload(50), 0);
  EXPECT_EQ(near->RemotePayload(name, &type, nullptr, nullptr), -1);
  EXPECT_EQ(near.Receive(RtpPacket(50, 2, 0, kFrame)), -1);
}

TEST(AudioReceive, AFreedTypeLosesItsSpecialMeaning) {
  for (const int8_t type : {int8_t{kEvent}, int8_t{kCn}, kRed}) {
    Endpoint near;
    EXPECT_EQ(near->DeRegisterReceivePayload(type), 0);
    EXPECT_EQ(near->RegisterReceivePayload("iLBC", type, 8000, 1, 0), 0);
    ASSERT_EQ(near.Receive(RtpPacket(type, 1, 0, Hex("000102"))), 0);
    EXPECT_EQ(near.DeliveredBytes(), Hex("000102"));
    EXPECT_EQ(near.delivered[0].info.frameType, kAudioFrameSpeech);
  }
}

TEST(AudioReceive, ReportsContributorsComingAndGoing) {
  Endpoint near;
  near.Receive(Hex("82000001 00000000 22222222 00000007 00000008 aa"));
  near.TakeEvents();
  near.Receive(Hex("806a0002 00000000 22222222 01800000"));
  near.Receive(Hex("82000003 00000000 22222222 00000008 00000009 aa"));
  near.Receive(Hex("83000004 00000000 22222222 00000008 00000009 00000009 aa"));
  EXPECT_THAT(near.events, ElementsAre("csrc 9 1", "csrc 7 0", "csrc 0 1"));
}

TEST(AudioReceive, UnwrapsRedOnlyWhenItHasOneBlock) {
  Endpoint near;
  EXPECT_EQ(near->RegisterReceivePayload("L8", 50, 8000, 2, 0), 0);
  near.Receive(RtpPacket(kRed, 1, 0, Hex("88028001 08 01 02")));
  near.Receive(RtpPacket(kRed, 2, 0, Hex("08 03")));
  near.Receive(RtpPacket(kRed, 3, 0, Hex("32 0a0b")));

  std::vector<std::tuple<int, int, Bytes>> seen;
  for (const Delivery& part : near.delivered) {
    seen.emplace_back(part.info.header.payloadType, part.info.type.Audio.channel, part.payload);
  }
  using Seen = decltype(seen)::value_type;
  EXPECT_THAT(seen, ElementsAre(Seen{kRed, 1, Hex("88028001 08 01 02")}, Seen{kPcma, 1, Hex("03")},
                                Seen{50, 1, Hex("0a")}, Seen{50, 2, Hex("0b")}));
}

TEST(AudioReceive, SplitsChannels) {
  const struct {
    const char* codec;
    Bytes payload;
    Packets channels;
  } cases[] = {
      {"L16", Hex("0102 0304 0506 0708"), {Hex("01020506"), Hex("03040708")}},
      {"L16", Hex("0102 0304 0506 07"), {Hex("010200"), Hex("030400")}},
      {"PCMU", Hex("01020304 050607"), {Hex("0104"), Hex("0205"), Hex("0306")}},
      {"G722", Hex("1234"), {Hex("13"), Hex("24")}},
      {"G722", Hex("123456"), {Hex("13"), Hex("24")}},
      {"G726-24", Hex("e38e38 e38e38"), {Hex("ffffff"), Hex("000000")}},
      {"G7221", Hex("0102030405"), {Hex("0102"), Hex("0304")}},
      {"L16", Bytes(1588, 1), {Bytes(794, 1), Bytes(794, 1)}},
  };
  for (const auto& test : cases) {
    Endpoint near;
    EXPECT_EQ(near->RegisterReceivePayload(test.codec, 50, 8000, test.channels.size(), 0), 0);
    ASSERT_EQ(near.Receive(RtpPacket(50, 1, 0, test.payload)), 0);
    Packets channels;
    for (const Delivery& part : near.delivered) {
      channels.push_back(part.payload);
      EXPECT_EQ(part.info.type.Audio.channel, channels.size());
    }
    EXPECT_EQ(channels, test.channels) << test.codec;
  }
}

TEST(TelephoneEventReceive, ReportsChangesAndForwardsDigits) {
  Endpoint near;
  EXPECT_EQ(near->SetTelephoneEventStatus(true, true, true), 0);
  near.Receive(RtpPacket(kPcmu, 0, 0, kFrame));
  const auto receive = [&](const Bytes& blocks) {
    near.TakeEvents();
    near.TakeDelivered();
    EXPECT_EQ(near.Receive(RtpPacket(kEvent, 1, 0, blocks)), 0);
    return std::pair(near.events, !near.delivered.empty());
  };
  EXPECT_EQ(receive(Hex("0b0000a0")), std::pair(Events{"tone 11 0"}, true));
  EXPECT_EQ(receive(Hex("0b000140")), std::pair(Events{}, true));
  EXPECT_EQ(receive(Hex("0b800140 100000a0")), std::pair(Events{"tone 16 0", "tone 11 1"}, false));
  EXPECT_EQ(receive(Hex("0b800140 108000a0")).first, Events{"tone 16 1"});

  EXPECT_EQ(near->SetTelephoneEventStatus(true, false, false), 0);
  EXPECT_EQ(receive(Hex("05000000 05800000")), std::pair(Events{"tone 5 0"}, false));
  Bytes twelve;
  for (uint32_t event = 0; event < 12; ++event) twelve = Join({twelve, Word(event << 24)});
  EXPECT_EQ(receive(twelve).first.size(), 10U);
}

TEST(ReceiveStatistics, CountsLossBetweenReports) {
  Endpoint near;
  EXPECT_EQ(near->StatisticsRTP(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(ReceiveAndReport(near, {0, 1, 3}), (Loss{63, 1, 3}));
  EXPECT_EQ(ReceiveAndReport(near, {5, 4, 2}), (Loss{0, 1, 5}));

  // With NACK on, late packets do not make up for the loss on the path.
  EXPECT_EQ(near->SetNACKStatus(NACKMethod::kRtcp), 0);
  EXPECT_EQ(ReceiveAndReport(near, {7, 6}), (Loss{127, 2, 7}));

  near.Receive(RtpPacket(kPcmu, 8, 0, kFrame));
  EXPECT_EQ(near->ResetReceiveDataCountersRTP(), 0);
  EXPECT_EQ(ReceiveAndReport(near, {9}), (Loss{0, 2, 9}));
  uint32_t bytes = 0;
  uint32_t packets = 0;
  EXPECT_EQ(near->DataCountersRTP(nullptr, nullptr, &bytes, &packets), 0);
  EXPECT_EQ(std::pair(bytes, packets), std::pair(2U, 1U));
}

TEST(ReceiveStatistics, FollowsWrapsAndRestarts) {
  Endpoint near;
  EXPECT_EQ(ReceiveAndReport(near, {65533, 65534, 1, 65535}), (Loss{0, 0, 0x10001}));
  EXPECT_EQ(ReceiveAndReport(near, {1000, 744}).extendedMax, 0x10000U + 1000);
  EXPECT_EQ(ReceiveAndReport(near, {743}).extendedMax, 0x20000U + 743);

  // A change between comfort noise types starts the statistics anew.
  near.Receive(RtpPacket(kCn, 744, 0, kFrame));
  near.Receive(RtpPacket(kCn16k, 745, 0, kFrame));
  EXPECT_EQ(ReceiveAndReport(near, {746}), (Loss{0, 0, 746}));
}

}  // namespace
}  // namespace kavrel::test
