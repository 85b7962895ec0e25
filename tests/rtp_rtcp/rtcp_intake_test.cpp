// What the module takes from the RTCP port, and how often it lets a peer ask for a report. On a
// stepped clock, because the report interval decides.
#include <gmock/gmock.h>

#include <string>

#include "endpoint.h"
#include "support/trace_capture.h"
#include "win32_control.h"

namespace kavrel::test {
namespace {

using testing::AllOf;
using testing::Each;
using testing::Ge;
using testing::IsEmpty;
using testing::Le;

constexpr uint32_t kStranger = 0x33333333;
const Bytes kEmptyReport = Hex("80c90001 22222222");

// An RTPFB report request (FMT 5) from `sender` about us.
Bytes ReportRequest(uint32_t sender) { return Join({Hex("85cd0002"), Word(sender), Word(kNear)}); }

int32_t ToRtcpPort(Endpoint& endpoint, const Bytes& datagram) {
  return endpoint->IncomingRTCPPacket(datagram.data(), static_cast<uint16_t>(datagram.size()));
}

// A first packet of an RTCP compound, of any type.
Bytes FirstPacket(uint8_t type) {
  Bytes packet;
  switch (type) {
    case 200: packet = Hex("80c80006 22222222" + std::string(40, '0')); break;
    case 201: packet = Join({Hex("81c90007 22222222"), Word(kNear), Bytes(20)}); break;
    case 203: packet = Hex("81cb0001 22222222"); break;
    case 205:
    case 206: packet = Join({Hex("81cd0002 22222222"), Word(kNear)}); break;
    default: packet = Hex("80000001 22222222"); break;
  }
  packet[1] = type;
  return packet;
}

class RtcpIntakeTest : public testing::Test {
 protected:
  // Sending, and hearing kFar's RTP.
  RtcpIntakeTest() {
    EXPECT_EQ(near->SetRTCPStatus(RTCPMethod::kCompound), 0);
    EXPECT_EQ(near->SetSendingStatus(true), 0);
    near.Receive({RtpPacket(kG722, 1, 0, Bytes(160)), RtpPacket(kG722, 2, 160, Bytes(160))});
    near.TakeDelivered();
    near.TakeEvents();
  }

  uint32_t PacketsReceived() const {
    uint32_t packets = 0;
    EXPECT_EQ(near->DataCountersRTP(nullptr, nullptr, nullptr, &packets), 0);
    return packets;
  }

  struct Answers {
    std::vector<int> regularGapsMs;        // Between the reports of the timer.
    std::vector<int> earlyPerInterval{0};  // Reports that answered requests, counted between them.
    int requests = 0;
  };

  // For `ms`, `perMs` requests a millisecond from `sender` to the RTCP port, with the periodic work
  // every 10 ms.
  Answers Flood(uint32_t sender, int ms, int perMs) {
    Answers answers;
    int sinceRegularMs = -1;
    for (int at = 0; at < ms; ++at) {
      clock.Advance(1);
      if (sinceRegularMs >= 0) ++sinceRegularMs;
      for (int i = 0; i < perMs; ++i, ++answers.requests) {
        EXPECT_EQ(ToRtcpPort(near, ReportRequest(sender)), 0);
        answers.earlyPerInterval.back() += static_cast<int>(near.TakeRtcp().size());
      }
      if (at % 10 != 0) continue;
      EXPECT_EQ(near->Process(), 0);
      if (near.TakeRtcp().empty()) continue;
      if (sinceRegularMs >= 0) answers.regularGapsMs.push_back(sinceRegularMs);
      sinceRegularMs = 0;
      answers.earlyPerInterval.push_back(0);
    }
    return answers;
  }

  win32::SteppedClock clock{1000};
  Endpoint near;
};

// 2000 requests a second for a minute, as a hostile peer sent them.
TEST_F(RtcpIntakeTest, APeerThatFloodsWithRequestsGetsOneEarlyReportAnInterval) {
  const Answers answers = Flood(kFar, 60'000, 2);
  EXPECT_EQ(answers.requests, 120'000);
  // The first request of each interval is answered at once, and regular reports keep their pace.
  EXPECT_THAT(answers.earlyPerInterval, Each(1));
  EXPECT_GE(answers.regularGapsMs.size(), 8U);
  EXPECT_THAT(answers.regularGapsMs, Each(AllOf(Ge(2500), Le(7510))));
}

TEST_F(RtcpIntakeTest, OnlyThePeerMayAskForAReport) {
  const Answers answers = Flood(kStranger, 20'000, 2);
  EXPECT_THAT(answers.earlyPerInterval, Each(0));
  EXPECT_GE(answers.regularGapsMs.size(), 2U);

  EXPECT_EQ(near.Receive(ReportRequest(kFar)), 0) << "nor on the RTP port";
  EXPECT_EQ(near.TakeRtcp().size(), 1U);
  EXPECT_EQ(near.Receive(ReportRequest(kStranger)), 0);
  EXPECT_THAT(near.TakeRtcp(), IsEmpty());
}

// A request that is held back must not use up the statistics of the next report's block.
TEST_F(RtcpIntakeTest, AHeldBackRequestLeavesTheLossFiguresToTheNextReport) {
  EXPECT_EQ(ToRtcpPort(near, ReportRequest(kFar)), 0);
  near.TakeRtcp();
  for (uint16_t sequence = 3; sequence < 13; ++sequence) {
    if (sequence != 5) near.Receive(RtpPacket(kG722, sequence, sequence * 160U, Bytes(160)));
  }
  EXPECT_EQ(ToRtcpPort(near, ReportRequest(kFar)), 0);
  EXPECT_THAT(near.TakeRtcp(), IsEmpty());
  EXPECT_EQ(near->SendRTCP(kRtcpFlagReport), 0);
  // The fraction lost of the SR's block: one of the ten since the last report.
  EXPECT_EQ(near.TakeRtcp().at(0).at(32), 256 / 10);
}

TEST_F(RtcpIntakeTest, TheRtcpPortDropsRtp) {
  const TraceCapture trace;
  const uint32_t packetsBefore = PacketsReceived();
  const struct {
    const char* what;
    Bytes datagram;
  } cases[] = {
      {"G.722 of the peer", RtpPacket(kG722, 3, 320, Bytes(160))},
      {"G.722 of a stranger", RtpPacket(kG722, 7, 0, Bytes(160), kStranger)},
      {"with the marker", Join({Hex("8089"), Tail(RtpPacket(kG722, 3, 320, Bytes(160)), 2)})},
      {"a dynamic type with the marker",
       Join({Hex("80e0"), Tail(RtpPacket(96, 4, 0, Bytes(20)), 2)})},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(ToRtcpPort(near, test.datagram), -1) << test.what;
  }
  EXPECT_THAT(near.delivered, IsEmpty());
  EXPECT_THAT(near.events, IsEmpty());
  EXPECT_EQ(near->RemoteSSRC(), kFar);
  EXPECT_EQ(PacketsReceived(), packetsBefore);
  EXPECT_THAT(trace.WaitFor("not RTCP (packet type 224)"),
              testing::HasSubstr("IncomingRTCPPacket"));

  EXPECT_EQ(near.Receive(RtpPacket(kG722, 3, 320, Bytes(160))), 0) << "the RTP port takes it";
  EXPECT_EQ(near.delivered.size(), 1U);
}

// Whatever RTCP packet type comes first, even one that the module does not know, the datagram is
// read as RTCP.
TEST_F(RtcpIntakeTest, TheRtcpPortReadsAnyCompoundAsRtcp) {
  for (int type = 192; type <= 223; ++type) {
    SCOPED_TRACE(type);
    near.reports.clear();
    EXPECT_EQ(ToRtcpPort(near, Join({FirstPacket(static_cast<uint8_t>(type)), kEmptyReport})), 0);
    EXPECT_THAT(near.reports, testing::Not(IsEmpty()));
  }
  EXPECT_THAT(near.delivered, IsEmpty());
}

}  // namespace
}  // namespace kavrel::test
