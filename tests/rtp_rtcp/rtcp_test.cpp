/*
 * Checks RTCP at two levels: RtcpParser alone, as the list of item kinds it finds in a datagram,
 * and the module, as the bytes it sends and the events it raises. RtcpTest prepares an endpoint
 * that knows one remote source, 22222222, and is itself 11111111. Most of its tests either call
 * the module and compare the datagram that leaves, or feed it a datagram in hex and compare the
 * events. Where both directions matter, a second endpoint reads what the first one wrote.
 */
#include <gmock/gmock.h>

#include "endpoint.h"
#include "rtp_rtcp/rtcp/rtcp_parser.h"

namespace kavrel::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const Tracer kTrace(kTraceRtpRtcp);
const Bytes kEmptyReport = Hex("80c90001 22222222");
const std::string kBlock = "11111111 01000002 00000003 00000004 00000000 00000000";

// Lists the item kinds as numbers. In the cases below, 1 is a receiver report, 2 a sender report,
// 3 a report block, 4 an SDES, 5 a CNAME in it, 6 a BYE and 9 a PLI.
std::vector<int> Kinds(const Bytes& datagram) {
  RtcpParser parser(datagram, true, kTrace);
  std::vector<int> kinds;
  for (auto kind = parser.First(); kind != RtcpItemKind::kNone; kind = parser.Next()) {
    kinds.push_back(static_cast<int>(kind));
  }
  return kinds;
}

TEST(RtcpParser, WalksWhatIsSoundAndSkipsTheRest) {
  const std::string bye = "81cb0001 22222222";
  const std::string feedback = " 22222222 11111111 ";
  // A packet whose content is unsound can be skipped by its length, as the BYE after the unsafe
  // name shows, but a wrong version or a length past the end stops the walk. The 4-word PLI covers
  // the BYE behind it, so no 6 follows. The missing block is one that the count of 2 promises and
  // the length has no room for. The 260 bytes of the long APP come out in three pieces.
  const struct {
    const char* what;
    std::string datagram;
    std::vector<int> kinds;
  } cases[] = {
      {"compound",
       "81c8000c 22222222" + std::string(40, '0') + kBlock + "81ca0002 22222222 01016100" + bye,
       {2, 3, 4, 5, 6}},
      {"a block missing", "82c90007 22222222" + kBlock + bye, {1, 3, 6}},
      {"short sender report", "80c80001 22222222" + bye, {}},
      {"length past the end", bye + "81cb0002 22222222", {6}},
      {"wrong version", "41cb0001 22222222" + bye, {}},
      {"unknown type and format", "80c00001 22222222 8fce0002" + feedback + bye, {6}},
      {"chunk without a name", "82ca0004 00000001 02016100 00000002 01016100", {4, 5}},
      {"unsafe name", "81ca0002 22222222 01017c00" + bye, {4, 6}},
      {"name to the very end", "81ca0002 22222222 01026161" + bye, {4, 6}},
      {"other item past the end", "81ca0002 22222222 02ff6100" + bye, {4, 6}},
      {"bytes after a PLI", "81ce0004" + feedback + bye, {9}},
      {"bytes after an SR request", "85cd0004" + feedback + bye, {19}},
      {"RPSI", "83ce0004" + feedback + "18788101 02000000" + bye, {10, 23, 6}},
      {"RPSI of padding only", "83ce0003" + feedback + "10780102" + bye, {10, 6}},
      {"other XR block", "80cf0004 22222222 04000002 00000000 00000000" + bye, {6}},
      {"long APP", "80cc0043 22222222 6e616d65" + std::string(520, '0'), {21, 22, 22, 22}},
  };
  for (const auto& test : cases) EXPECT_EQ(Kinds(Hex(test.datagram)), test.kinds) << test.what;
  // With `false`, a datagram must start with a report, so a lone BYE is not valid.
  EXPECT_FALSE(RtcpParser(Hex(bye), false, kTrace).IsValid());
}

// An endpoint that has heard RTP and a report from the far end, and sends feedback on its own.
class RtcpTest : public testing::Test {
 protected:
  // Non-compound mode lets feedback travel without a report in front. The packet sent gives
  // picture selection a payload type to name, and the packets received make kFar a known source.
  // The setup's own events and RTP are then taken away, so that tests see just their own.
  RtcpTest() {
    EXPECT_EQ(near->SetRTCPStatus(RTCPMethod::kNonCompound), 0);
    EXPECT_EQ(near->SetNACKStatus(NACKMethod::kRtcp), 0);
    near.Send(kPcma, 0, Bytes(10));
    near.Receive({RtpPacket(kPcmu, 1, 0, Bytes(10)), kEmptyReport});
    near.TakeEvents();
    near.TakeRtp();
  }

  Events EventsFrom(const std::string& datagram) {
    EXPECT_EQ(near.Receive(Hex(datagram)), 0);
    return near.TakeEvents();
  }

  Endpoint near;
};

TEST_F(RtcpTest, PacksNackLists) {
  // An item is a first number and a mask in which bit n stands for the number n + 1 further on.
  // From 100, 101 is bit 0 and 115 is bit 14, which gives 4001, while 116 starts a new item.
  // Distances wrap: 2 is 8 past 65530, hence bit 7. Repeated numbers collapse.
  const std::pair<std::vector<uint16_t>, const char*> cases[] = {
      {{100, 101, 115, 116}, "00644001 00740000"}, {{65530, 2}, "fffa0080"},
      {{65280, 5}, "ff000000 00050000"},           {{7, 7, 8, 8}, "00070001"},
      {{5000, 10}, "13880000 000a0000"},
  };
  for (const auto& [list, items] : cases) {
    ASSERT_EQ(near->SendNACK(list.data(), list.size()), 0);
    EXPECT_EQ(Tail(near.rtcp.back(), 12), Hex(items));
  }

  std::vector<uint16_t> sparse;
  for (uint16_t i = 0; i < 257; ++i) sparse.push_back(i * 20);
  EXPECT_EQ(near->SendNACK(sparse.data(), 256), 0);
  // Numbers 20 apart share no item, so 256 of them need 256 items. Only 253 fit in 1024 bytes
  // after the 12-byte header; the call still succeeds.
  EXPECT_EQ(near.rtcp.back().size(), 12U + 253 * 4);
  EXPECT_EQ(near->SendNACK(sparse.data(), 0), -1);
  EXPECT_EQ(near->SetKeyFrameRequestMethod(KeyFrameRequestMethod::kPli), 0);
  // A list of 257 is too long. The call fails, but a key frame is requested in its place, here
  // with a PLI.
  EXPECT_EQ(near->SendNACK(sparse.data(), 257), -1);
  EXPECT_EQ(near.rtcp.back(), Hex("81ce0002 11111111 22222222"));
}

TEST_F(RtcpTest, PictureIdsOfAnySizeArrive) {
  Endpoint far(Medium::kAudio, kFar);
  far.Receive(Hex("80c90001 11111111"));
  for (const uint64_t id :
       {uint64_t{0}, uint64_t{127}, uint64_t{128}, uint64_t{1} << 42, UINT64_MAX}) {
    ASSERT_EQ(near->SendRTCPReferencePictureSelection(id), 0);
    far.Receive(near.rtcp.back());
    EXPECT_THAT(far.TakeEvents(), ElementsAre("rpsi " + std::to_string(id)));
  }
  // Seven bits of the ID go into a byte, with the top bit set on all but the last. So 127 is 7f,
  // with 8 bits of padding announced by the first 08, and 128 is 81 00 with none. The other 08 is
  // the payload type of PCMA.
  EXPECT_EQ(near.rtcp[1], Hex("83ce0003 11111111 22222222 08087f00"));
  EXPECT_EQ(near.rtcp[2], Hex("83ce0003 11111111 22222222 00088100"));

  EXPECT_EQ(far->SetRTCPStatus(RTCPMethod::kCompound), 0);
  EXPECT_EQ(far->SendRTCPReferencePictureSelection(1), -1) << "it has sent no payload yet";
}

TEST_F(RtcpTest, CompoundDatagramsStartWithAReport) {
  EXPECT_EQ(near->SetRTCPStatus(RTCPMethod::kCompound), 0);
  EXPECT_EQ(near->SendRTCP(kRtcpFlagPli), 0);
  EXPECT_THAT(Kinds(near.rtcp.back()), ElementsAre(1, 3, 9));
  EXPECT_EQ(near->SetSendingStatus(true), 0);
  EXPECT_EQ(near->SendRTCP(kRtcpFlagPli), 0);
  // While sending, the report is a sender report and a CNAME goes with it.
  EXPECT_THAT(Kinds(near.rtcp.back()), ElementsAre(2, 3, 4, 5, 9));
  EXPECT_EQ(near->SetCNAME("a"), 0);
  EXPECT_EQ(near->SetSendingStatus(false), 0);
  // Stopping sends this datagram by itself, with the BYE last.
  EXPECT_THAT(Kinds(near.rtcp.back()), ElementsAre(1, 3, 4, 5, 6));

  near.transportFails = true;
  EXPECT_EQ(near->SendRTCP(kRtcpFlagReport), -1);
  // Restored first, so that the next failure comes from RTCP being off and not from the transport.
  near.transportFails = false;
  EXPECT_EQ(near->SetRTCPStatus(RTCPMethod::kOff), 0);
  EXPECT_EQ(near->SendRTCP(kRtcpFlagReport), -1);
}

TEST_F(RtcpTest, AnOverfullDatagramLosesWholeItems) {
  const RTCPReportBlock block;
  for (uint32_t ssrc = 1; ssrc <= 31; ++ssrc) ASSERT_EQ(near->AddRTCPReportBlock(ssrc, &block), 0);
  EXPECT_EQ(near->AddRTCPReportBlock(32, &block), -1);
  const std::string longest(256, 'n');
  EXPECT_EQ(near->SetCNAME((longest + "n").c_str()), -1);
  ASSERT_EQ(near->SetCNAME(longest.c_str()), 0);
  for (uint32_t ssrc = 1; ssrc <= 15; ++ssrc)
    EXPECT_EQ(near->AddMixedCNAME(ssrc, std::string(212, 'm').c_str()), 0);
  EXPECT_EQ(near->AddMixedCNAME(16, "m"), -1);

  ASSERT_EQ(near->SendRTCP(kRtcpFlagReport | kRtcpFlagPli | kRtcpFlagVoipMetrics), 0);
  // The report takes 8 + 31 * 24 = 752 bytes. The SDES takes 4, then 264 for our own name and 220
  // for each of two mixed ones, 708 in all. The PLI's 12 bytes bring the total to 1472, which is
  // 1500 less the IP and UDP headers. The third mixed name and the VoIP metrics no longer fit and
  // are left out whole.
  std::vector<int> expected(32, 3);
  expected[0] = 1;
  expected.insert(expected.end(), {4, 5, 5, 5, 9});
  EXPECT_EQ(Kinds(near.rtcp.back()), expected);

  Endpoint far(Medium::kAudio, kFar);
  far.Receive(near.rtcp.back());
  char cname[kCnameBytes];
  ASSERT_EQ(far->RemoteCNAME(kNear, cname), 0);
  // The length of an SDES item is one byte, so of the 256 characters accepted 255 arrive.
  EXPECT_EQ(cname, longest.substr(1));
}

TEST_F(RtcpTest, ApplicationDataIsRefusedOrSentOnce) {
  EXPECT_EQ(near->SetSendingStatus(true), 0);
  const Bytes data = Random(1).NextBytes(1424);
  // No data has been set yet. The refusals after it are for a length that is not a multiple of 4,
  // a subtype beyond five bits, a null pointer and too much data.
  EXPECT_EQ(near->SendRTCP(kRtcpFlagApp), -1);
  EXPECT_EQ(near->SetRTCPApplicationSpecificData(1, 2, data.data(), 6), -1);
  EXPECT_EQ(near->SetRTCPApplicationSpecificData(32, 2, data.data(), 4), -1);
  EXPECT_EQ(near->SetRTCPApplicationSpecificData(1, 2, nullptr, 4), -1);
  EXPECT_EQ(near->SetRTCPApplicationSpecificData(1, 2, data.data(), 1424), -1);
  ASSERT_EQ(near->SetRTCPApplicationSpecificData(31, 2, data.data() + 4, 1420), 0);
  EXPECT_EQ(near->SendRTCP(kRtcpFlagReport), 0);
  EXPECT_EQ(near->SendRTCP(kRtcpFlagReport), 0);

  Endpoint far(Medium::kAudio, kFar);
  far.Receive(near.rtcp);
  // Two reports went out, but the data went with one of them. The receiver joins the parser's
  // pieces into one event.
  EXPECT_THAT(far.events, ElementsAre("app 31 2 1420"));
  EXPECT_EQ(far.appData, Tail(data, 4));
}

TEST_F(RtcpTest, EachAppPacketIsReportedApart) {
  // Pieces are joined within one APP packet but not across two, even from the same source in the
  // same datagram.
  EXPECT_THAT(EventsFrom("81cc0003 22222222 00000005 aaaaaaaa 82cc0003 22222222 00000006 bbbbbbbb"),
              ElementsAre("app 1 5 4", "app 2 6 4"));
}

TEST_F(RtcpTest, VoipMetricsAboutUsArrive) {
  const std::string fields = "01020304 05060708 090a0b0c 0d0e0f10 11121314 15001617 18191a1b";
  // The block is about 33333333, not us, so it is ignored.
  EventsFrom("80cf000a 22222222 07000008 33333333" + fields);
  EXPECT_THAT(near.voipMetricBytes, IsEmpty());
  EventsFrom("80cf000a 22222222 07000008 11111111" + fields);
  EXPECT_EQ(near.voipMetricBytes, Hex(fields));
  // The bytes rise in steps of one, so swapped or shifted fields would show. The 00 after 15 is
  // reserved and is skipped.
  EXPECT_EQ(near.voipMetric,
            (RTCPVoIPMetric{1,  2,  3,  4,  0x506, 0x708, 0x90a, 0xb0c,  13,     14,
                            15, 16, 17, 18, 19,    20,    21,    0x1617, 0x1819, 0x1a1b}));
}

TEST_F(RtcpTest, FeedbackCountsOnlyFromKnownSourcesAndAboutUs) {
  EXPECT_THAT(EventsFrom("81ce0002 33333333 11111111"), IsEmpty());
  EXPECT_THAT(EventsFrom("81ce0002 22222222 33333333"), IsEmpty());
  EXPECT_THAT(EventsFrom("81ce0002 22222222 11111111"), ElementsAre("intra"));
  // Unlike the PLI above, the SLI counts although it names another media source. Of its two items,
  // with pictures 1 and 9, one event results.
  EXPECT_THAT(EventsFrom("82ce0004 22222222 33333333 0007ffc1 0007ffc9"), ElementsAre("sli 9"));
  EventsFrom("85cd0002 22222222 11111111");
  // The request is answered with a sender report and a CNAME, although SetSendingStatus was not
  // called.
  EXPECT_THAT(Kinds(near.rtcp.at(0)), ElementsAre(2, 3, 4, 5));
}

TEST_F(RtcpTest, KeepsReportsUntilTheSourceLeaves) {
  const std::string senderInfo = "00000001 00000002 00000003 00000004 00000005";
  const std::string otherBlock = "33333333 09000000" + std::string(32, '0');
  RTCPSenderInfo info;
  RTCPReportBlock block;
  near.reports.clear();
  EventsFrom("80c80006 33333333" + senderInfo);
  // The sender report of 33333333 raises an event, but its sender info is not kept as that of the
  // remote side.
  EXPECT_EQ(near->RemoteRTCPStat(&info), -1);
  EventsFrom("82c80012 22222222" + senderInfo + kBlock + otherBlock + "81ca0002 22222222 01016100");
  EXPECT_THAT(near.reports, ElementsAre("rr", "sr"));
  ASSERT_EQ(near->RemoteRTCPStat(&info), 0);
  EXPECT_EQ(std::tuple(info.ntpSeconds, info.rtpTimestamp, info.octetCount),
            std::tuple(1U, 3U, 5U));
  ASSERT_EQ(near->RemoteRTCPStat(kFar, &block), 0);
  // Of the two blocks, the one about us is kept, although the other comes after it.
  EXPECT_EQ(block, (RTCPReportBlock{1, 2, 3, 4}));

  EventsFrom("81c90007 22222222" + otherBlock);
  EXPECT_EQ(near->RemoteRTCPStat(kFar, &block), 0);
  EXPECT_EQ(block.fractionLost, 9) << "a lone block is kept whatever it is about";

  char cname[kCnameBytes];
  EXPECT_EQ(near->RemoteCNAME(kFar, cname), 0);
  EventsFrom("81cb0001 22222222");
  EXPECT_EQ(near->RemoteCNAME(kFar, cname), -1);
  EXPECT_EQ(near->RTT(kFar, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(RtcpTest, TmmbrRequestsAddUpAndAreAnnounced) {
  const std::string request = "83cd0004 22222222 ";
  // The largest value that the fields hold; then 100 kbit/s and, relayed, 120 kbit/s.
  EXPECT_THAT(EventsFrom(request + "00000000 11111111 fffffe14"), ElementsAre("bandwidth 65535"));
  EXPECT_THAT(EventsFrom(request + "00000000 11111111 030d4014"), ElementsAre("bandwidth 100"));
  // The relayed 120 kbit/s carries 80 bytes of overhead against 20 for the 100, so both limits
  // bind at some packet rate. The lowest bitrate remains 100, and that is what the event tells.
  EXPECT_THAT(EventsFrom(request + "44444444 11111111 03a98050"), ElementsAre("bandwidth 100"));
  // This limit is addressed to 33333333, so it leaves no trace in the announcement below.
  EXPECT_THAT(EventsFrom(request + "00000000 33333333 00fa0014"), IsEmpty());
  EXPECT_EQ(near->SendRTCP(0), 0);
  EXPECT_EQ(near->SendRTCP(0), 0);
  // The second SendRTCP adds nothing: the set has been announced and has not changed since.
  EXPECT_THAT(near.rtcp,
              ElementsAre(Hex("84cd0006 11111111 00000000 22222222 030d4014 44444444 03a98050")));
}

TEST_F(RtcpTest, TmmbrIsSentOnlyWhenItWouldChangeTheBoundingSet) {
  EXPECT_EQ(near->SetTMMBRStatus(true), 0);
  EXPECT_EQ(near->RequestTMMBRBitrate(64), 0);
  // Announces a limit from the remote side, unless the text is empty, and takes the datagrams that
  // follow, so that each check sees its own.
  const auto sendsAfter = [&](const std::string& announced) {
    if (!announced.empty()) EventsFrom("84cd0004 22222222 00000000" + announced);
    EXPECT_EQ(near->SendRTCP(0), 0);
    return near.TakeRtcp();
  };
  // Unfed, the estimate is 30000 kbit/s.
  const Packets request{Hex("83cd0004 11111111 00000000 22222222 2393860c")};
  EXPECT_EQ(sendsAfter(""), request);
  EXPECT_THAT(sendsAfter("33333333 030d400c"), IsEmpty()) << "another asks for less";
  EXPECT_EQ(sendsAfter("11111111 030d400c"), request) << "the limit is ours to raise";
  EXPECT_EQ(sendsAfter("33333333 330d400c"), request) << "another asks for more";
  EXPECT_THAT(sendsAfter("11111111 2393880c"), IsEmpty()) << "it is in force already";
}

}  // namespace
}  // namespace kavrel::test
