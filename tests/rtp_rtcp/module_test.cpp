/*
 * Drives whole modules through an Endpoint, whose arrow operator reaches the module and whose
 * members hold what it sent and reported. The first tests check one module by its return values, 0
 * for success and -1 for a refusal, and by the bytes that leave it. FamilyTest joins two children
 * to a default module, then follows media down from the parent and feedback up from the children.
 * The last test lets four threads loose on one module.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "endpoint.h"
#include "platform/byte_io.h"
#include "rtp_rtcp/rtp/ssrc_database.h"
#include "support/trace_capture.h"

namespace kavrel::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(Module, TellsItsVersionAndTracesUnderItsId) {
  Endpoint near;
  char text[22];
  uint32_t remaining = sizeof text;
  uint32_t position = 5;
  // The text has 21 characters and a terminating null, so it fills the 22 bytes exactly:
  // `remaining` falls to 0 and `position` moves from 5 to 27. It is written from the start of the
  // buffer, not from `position`. With no room left, the second call fails.
  ASSERT_EQ(near->Version(text, remaining, position), 0);
  EXPECT_STREQ(text, "Module RTP RTCP 1.3.0");
  EXPECT_EQ(std::pair(remaining, position), std::pair(0U, 27U));
  EXPECT_EQ(near->Version(text, remaining, position), -1);

  const TraceCapture trace;
  near->ChangeUniqueId(4321);
  // Payload type 55 is not registered, so the send leaves a trace line, which must carry the ID
  // set just before.
  near.Send(55, 0, Bytes(1));
  EXPECT_THAT(trace.WaitFor("payloadType:55 not registered"), testing::HasSubstr("4321"));
}

TEST(Module, PacketLimitFollowsMtuAndOverhead) {
  Endpoint near;
  // 1500 less 28 bytes of IPv4 and UDP headers and a 12-byte RTP header. MaxPayloadLength below
  // leaves the RTP header in.
  EXPECT_EQ(near->MaxDataPayloadLength(), 1460);
  ASSERT_EQ(near->SetTransportOverhead(false, true, 4), 0);
  // 1500 less 48 for the IPv6 and UDP headers and the 4 bytes passed in. With TCP over IPv4 and
  // the lowest MTU accepted, it becomes 152 - 40 = 112.
  EXPECT_EQ(near->MaxPayloadLength(), 1448);
  EXPECT_EQ(near->SetMaxTransferUnit(1501), -1);
  EXPECT_EQ(near->SetMaxTransferUnit(151), -1);
  ASSERT_EQ(near->SetMaxTransferUnit(152), 0);
  EXPECT_EQ(near->SetTransportOverhead(true, true, 0), -1);
  ASSERT_EQ(near->SetTransportOverhead(true, false, 0), 0);
  EXPECT_EQ(near->MaxPayloadLength(), 112);

  const uint32_t csrc = 1;
  // The CSRC count in an RTP header has four bits, so 15 is the most.
  EXPECT_EQ(near->SetCSRCs(&csrc, 16), -1);
}

TEST(Module, StoppingSaysByeAndTakesANewSsrcUnlessOneWasSet) {
  for (const uint32_t chosen : {0U, kNear}) {
    Endpoint near(Medium::kAudio, chosen);
    // Non-compound mode lets the BYE stand alone in its datagram; in compound mode a report would
    // come first.
    EXPECT_EQ(near->SetRTCPStatus(RTCPMethod::kNonCompound), 0);
    EXPECT_EQ(near->SetSendingStatus(true), 0);
    const uint32_t ssrc = near->SSRC();
    EXPECT_EQ(near->SetRTPKeepaliveStatus(true, 50, 1000), 0);
    // While keepalive is on, stopping is refused; keepalive has to be switched off first.
    EXPECT_EQ(near->SetSendingStatus(false), -1);
    EXPECT_EQ(near->SetRTPKeepaliveStatus(false, 0, 0), 0);
    EXPECT_EQ(near->SetSendingStatus(false), 0);
    EXPECT_THAT(near.rtcp, ElementsAre(Join({Hex("81cb0001"), Word(ssrc)})));
    EXPECT_EQ(near->SSRC() == ssrc, chosen != 0);
  }
}

TEST(Module, ReportsOnTheRemoteSourceAfterInitSender) {
  Endpoint near;
  near.Receive(RtpPacket(kPcmu, 1, 0, Bytes(1)));
  EXPECT_EQ(near->SetRTPKeepaliveStatus(true, 50, 1000), 0);
  EXPECT_EQ(near->InitSender(), 0);
  EXPECT_FALSE(near->RTPKeepalive());
  EXPECT_EQ(near->RTCP(), RTCPMethod::kOff);

  EXPECT_EQ(near->SetRTCPStatus(RTCPMethod::kCompound), 0);
  EXPECT_EQ(near->SendRTCP(kRtcpFlagReport), -1) << "it has no transport now";
  near.Connect();
  ASSERT_EQ(near->SendRTCP(kRtcpFlagReport), 0);
  // Eight bytes in, past the header and the sender's SSRC, stands the source of the first report
  // block. It shows that InitSender kept what was learnt about the remote side, though it reset
  // keepalive and the RTCP mode.
  EXPECT_EQ(ByteReader(Tail(near.rtcp.at(0), 8)).U32(), kFar);
}

TEST(SsrcDatabase, HandsOutEachValueOnce) {
  const auto database = SSRCDatabase::GetSSRCDatabase();
  std::set<uint32_t> seen;
  uint32_t bitsUsed = 0;
  // Enough draws that some of them repeat.
  for (int i = 0; i < 100000; ++i) {
    const uint32_t ssrc = database->CreateSSRC();
    ASSERT_TRUE(seen.insert(ssrc).second);
    bitsUsed |= ssrc;
  }
  // Bits 15 and 31 stay clear, which leaves 2^30 values. Among 100000 even draws from these about
  // five repeats are to be expected, and the insert above fails if one is handed out.
  EXPECT_EQ(bitsUsed, 0x7FFF7FFFU);
}

// Two sending children, with SSRCs 1 and 2, under a parent with SSRC 9. The parent is declared
// first, so it outlives both children when the fixture is torn down.
class FamilyTest : public testing::Test {
 protected:
  FamilyTest() {
    for (Endpoint* child : {&first, &second}) {
      EXPECT_EQ((*child)->RegisterDefaultModule(parent.Get()), 0);
      EXPECT_EQ((*child)->SetSendingStatus(true), 0);
      // An empty receiver report makes 22222222 a known source; feedback from an unknown one would
      // be ignored.
      child->Receive(Hex("80c90001 22222222"));
    }
    EXPECT_EQ(parent->SetSendBitrate(500000, 0, 0), 0);
  }

  Endpoint parent{Medium::kVideo, 9};
  Endpoint first{Medium::kVideo, 1};
  Endpoint second{Medium::kVideo, 2};
};

TEST_F(FamilyTest, TheDefaultModuleSendsThroughItsChildren) {
  const uint32_t csrc = 7;
  EXPECT_EQ(parent->SetCSRCs(&csrc, 1), 0);
  ASSERT_EQ(parent.Send(kI420, 0, Bytes(100), kVideoFrameKey), 0);
  // The parent puts nothing on the wire itself: both children send the frame under their own
  // SSRCs, and the CSRC given to the parent shows up in second's packet.
  EXPECT_THAT(parent.rtp, IsEmpty());
  EXPECT_EQ(HeaderOf(first.rtp.at(0)).ssrc, 1U);
  EXPECT_EQ(HeaderOf(second.rtp.at(0)).arrOfCSRCs[0], 7U);

  EXPECT_EQ(second->SetMaxTransferUnit(1000), 0);
  EXPECT_EQ(second->SetNACKStatus(NACKMethod::kRtcp), 0);
  EXPECT_EQ(second->SetGenericFECStatus(true, kRed, kFec), 0);
  bool fec = false;
  uint8_t type = 0;
  // `type` is passed for both payload types because neither is checked.
  EXPECT_EQ(parent->GenericFECStatus(fec, type, type), 0);
  EXPECT_TRUE(fec);
  // The parent answers with the tightest limit among its children: second's MTU of 1000, less 28
  // for IP and UDP, 16 for an RTP header with one CSRC, and 23 more for what second has switched
  // on.
  EXPECT_EQ(parent->MaxDataPayloadLength(), 1000 - 28 - 16 - 23);
  EXPECT_EQ(parent->NACK(), NACKMethod::kRtcp);
  EXPECT_EQ(first->SetSendingMediaStatus(false), 0);
  // One child that still sends media is enough.
  EXPECT_TRUE(parent->SendingMedia());
  EXPECT_EQ(second->SetSendingMediaStatus(false), 0);
  EXPECT_FALSE(parent->SendingMedia());
}

TEST_F(FamilyTest, FeedbackGoesToTheDefaultModule) {
  // A PLI, then an SLI whose low six bits hold picture 9.
  first.Receive(Hex("81ce0002 22222222 00000001 82ce0003 22222222 00000001 0007ffc9"));
  // A loss of 0x40, or 64/256. The rate falls by half that share, from 500000 to 437500, and is
  // reported in whole kilobits as 437000.
  second.Receive(Hex("81c90007 22222222 00000002 40000000 00000010" + std::string(24, '0')));
  first.Receive(Hex("83cd0004 22222222 00000000 00000001 030d4000"));
  EXPECT_THAT(parent.events,
              ElementsAre("intra", "sli 9", "network 437000 500000", "network 100000 100000"));
  EXPECT_THAT(first.events, IsEmpty());

  EXPECT_EQ(second->SetRTCPStatus(RTCPMethod::kNonCompound), 0);
  EXPECT_EQ(second->SendRTCP(0), 0);
  // The TMMBR for 100000 bit/s reached first, yet second announces it in its own TMMBN.
  EXPECT_THAT(second.rtcp, ElementsAre(Hex("84cd0004 00000002 00000000 22222222 030d4000")));
}

TEST_F(FamilyTest, LinksEndWithEitherModule) {
  {
    Endpoint other(Medium::kVideo, 3);
    EXPECT_EQ(other->RegisterDefaultModule(parent.Get()), 0);
    // This moves first from parent to other, which leaves parent with second and other. When other
    // goes, parent loses that child and first loses its default module.
    EXPECT_EQ(first->RegisterDefaultModule(other.Get()), 0);
    EXPECT_EQ(parent->NumberChildModules(), 2U);
  }
  EXPECT_EQ(parent->NumberChildModules(), 1U);
  EXPECT_FALSE(first->DefaultModuleRegistered());

  // Under the address sanitizer, a link that outlives its module shows here.
  Endpoint audio;
  EXPECT_EQ(audio->RegisterSyncModule(audio.Get()), -1);
  // A module is not synchronised with itself, nor one video module with another.
  EXPECT_EQ(first->RegisterSyncModule(second.Get()), -1);
  auto shortLived = std::make_unique<Endpoint>();
  EXPECT_EQ(first->RegisterSyncModule(shortLived->Get()), 0);
  EXPECT_EQ(second->RegisterSyncModule(shortLived->Get()), 0);
  // Both video modules still have this one as their sync module. Its end must clear both links, or
  // UpdateLipSync would reach into freed memory.
  shortLived.reset();
  first->UpdateLipSync();
  second->UpdateLipSync();
}

// Meant for the thread sanitizer, which also checks the order in which locks are taken.
TEST(Module, ServesAllItsThreadsAtOnce) {
  for (const Medium medium : {Medium::kAudio, Medium::kVideo}) {
    const int8_t type = medium == Medium::kAudio ? int8_t{kL16} : int8_t{kI420};
    Endpoint parent(medium, 9);
    Endpoint near(medium, kNear);
    parent.recording = near.recording = false;
    EXPECT_EQ(near->SetRTCPStatus(RTCPMethod::kCompound), 0);
    EXPECT_EQ(near->SetTMMBRStatus(true), 0);
    EXPECT_EQ(near->SetStorePacketsStatus(true, 10), 0);
    EXPECT_EQ(near->SetSequenceNumber(0), 0);
    // A report with loss, a NACK for packets 0 to 16 and a TMMBR for 100 kbit/s, so that the
    // receiving thread also works on the send rate and the stored packets.
    const Bytes feedback = Hex("81c90007 22222222 11111111 40000000" + std::string(32, '1') +
                               "81cd0003 22222222 11111111 0000ffff"
                               "83cd0004 22222222 00000000 11111111 030d4014");
    const std::function<void(uint16_t)> roles[] = {
        [&](uint16_t i) { EXPECT_EQ(near.Send(type, i * 160, Bytes(100)), 0); },
        [&](uint16_t i) {
          near.Receive({RtpPacket(type, i, i * 160, Bytes(100)), feedback});
        },
        // Amid the other threads' changes either result is right: only the locks are tested.
        [&](uint16_t) {
          EXPECT_EQ(near->Process(), 0);
          static_cast<void>(near->UpdateTMMBR());
          static_cast<void>(near->SendRTCP(kRtcpFlagReport));
        },
        [&](uint16_t i) {
          static_cast<void>(near->SendTelephoneEventOutband(1, 20, 0));
          static_cast<void>(near->RegisterSendPayload("PCMU", 50, 8000, 1, 0));
          static_cast<void>(near->DeRegisterSendPayload(50));
          static_cast<void>(near->RegisterReceivePayload("ULPFEC", 51, 8000, 1, 0));
          static_cast<void>(near->DeRegisterReceivePayload(51));
          static_cast<void>(near->SetSendingStatus(i % 2 == 0));
          // Registers on one step in four and deregisters on the three between, so the link to
          // parent comes and goes while the other threads use the module.
          static_cast<void>(i % 4 == 0 ? near->RegisterDefaultModule(parent.Get())
                                       : near->DeRegisterDefaultModule());
          static_cast<void>(parent->SetSendBitrate(300000, 0, 0));
        },
    };
    std::vector<std::thread> threads;
    for (const auto& role : roles) {
      threads.emplace_back([&role] {
        for (uint16_t i = 0; i < 500; ++i) role(i);
      });
    }
    // The joins must come before the loop body ends, because the roles hold references to near,
    // parent and feedback.
    for (std::thread& thread : threads) thread.join();
    // A single role receives, in order from 0 to 499, so the last sequence number is certain
    // whatever the interleaving.
    EXPECT_EQ(near->RemoteSequenceNumber(), 499);
  }
}

}  // namespace
}  // namespace kavrel::test
