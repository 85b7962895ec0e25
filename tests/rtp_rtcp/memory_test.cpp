// What a hostile peer can make a module hold, and what an ordinary packet allocates.
#include <gtest/gtest.h>

#include <functional>

#include "endpoint.h"
#include "platform/byte_io.h"
#include "support/allocation_counter.h"
#include "win32_control.h"

namespace kavrel::test {
namespace {

// Receives `packet` that many times, with `change` applied before each. Memory must stay at the
// level that the first tenth reached.
void ExpectFlatMemory(Endpoint& near, Bytes packet, uint32_t count,
                      const std::function<void(std::span<uint8_t>, uint32_t)>& change) {
  constexpr int64_t kSlackBytes = 16384;
  const win32::SteppedClock clock;
  // Otherwise the endpoint's own log of deliveries would grow with each packet and hide what the
  // module holds.
  near.recording = false;
  const int64_t before = LiveBytes();
  int64_t early = 0;
  for (uint32_t i = 1; i <= count; ++i) {
    change(packet, i);
    ASSERT_EQ(near.Receive(packet), 0);
    // By now the tables should have reached their limits. In a run of a million, one byte leaked
    // per packet would add 900,000 by the end, far over the slack.
    if (i == count / 10) early = LiveBytes();
  }
  EXPECT_LT(LiveBytes(), early + kSlackBytes);
  EXPECT_LT(early - before, 1'000'000);
}

TEST(Memory, AMillionForgedSourcesLeaveItFlatAndThePeerKnown) {
  Endpoint near;
  const Bytes report =
      Hex("81c90007 22222222 11111111" + std::string(40, '0') + "81ca0002 22222222 01016100");
  near.Receive({RtpPacket(kPcmu, 1, 0, Bytes(1)), report});
  ExpectFlatMemory(near, report, 1'000'000, [](std::span<uint8_t> packet, uint32_t i) {
    // Offset 4 is the sender of the receiver report and offset 36 the source in the SDES chunk, so
    // each round brings a new peer with a name.
    ByteWriter(packet.subspan(4)).U32(i);
    ByteWriter(packet.subspan(36)).U32(i);
  });
  char cname[kCnameBytes];
  EXPECT_EQ(near->RemoteCNAME(kFar, cname), 0);
  EXPECT_EQ(near->RTT(kFar, nullptr, nullptr, nullptr, nullptr), 0);
  // The latest forged source is remembered and the first one forgotten, while the real peer, which
  // has sent RTP, outlasts them all.
  EXPECT_EQ(near->RemoteCNAME(1'000'000, cname), 0);
  EXPECT_EQ(near->RemoteCNAME(1, cname), -1);
}

TEST(Memory, ForgedRtpSourcesAndRateRequestsLeaveItFlat) {
  Endpoint near;
  ExpectFlatMemory(
      near, RtpPacket(kPcmu, 1, 0, Bytes(1)), 100'000,
      [](std::span<uint8_t> packet, uint32_t i) { ByteWriter(packet.subspan(8)).U32(i); });
  ExpectFlatMemory(
      near, Hex("80c90001 22222222 83cd0004 22222222 00000000 11111111 030d4014"), 50'000,
      [](std::span<uint8_t> packet, uint32_t i) { ByteWriter(packet.subspan(16)).U32(i); });
}

TEST(Memory, AMillionPacketsOfOneEndlessFrameLeaveItFlat) {
  // Bytes 2 and 3 are the RTP sequence number, which wraps about 15 times in a million packets.
  // Timestamp and marker don't change, so the frame never ends.
  const auto nextNumber = [](std::span<uint8_t> packet, uint32_t i) {
    ByteWriter(packet.subspan(2)).U16(i);
  };
  Endpoint near(Medium::kVideo);
  ExpectFlatMemory(near, RtpPacket(kRed, 0, 3000, Join({Hex("7c"), Bytes(100)})), 1'000'000,
                   nextNumber);
  // FEC packets that each miss two packets, and so stay pending.
  ExpectFlatMemory(near, RtpPacket(kRed, 0, 6000, Hex("61 0000 0000 00000000 0000 0001 c000 aa")),
                   50'000, nextNumber);
}

TEST(Memory, TheAudioPathDoesNotAllocate) {
  win32::SteppedClock clock;
  Endpoint near;
  near.recording = false;
  EXPECT_EQ(near->SetRTCPStatus(RTCPMethod::kCompound), 0);
  EXPECT_EQ(near->SetCNAME("a name that is too long to be stored inline"), 0);
  EXPECT_EQ(near->SetSendingStatus(true), 0);
  EXPECT_EQ(near->SetStorePacketsStatus(true, 50), 0);
  EXPECT_EQ(near->SetRTPAudioLevelIndicationStatus(true, 1), 0);
  const Bytes frame(160);
  Bytes packet = RtpPacket(kG722, 0, 0, frame);
  // The first packet may allocate, so it comes before the count is taken.
  near.Receive(packet);

  const uint64_t before = ThreadAllocations();
  // 999 steps of 20 ms are almost 20 seconds, long enough for regular RTCP reports to fall due in
  // Process as well.
  for (uint32_t i = 1; i < 1000; ++i) {
    clock.Advance(20);
    near.Send(kG722, i * 160, frame);
    ByteWriter(std::span(packet).subspan(2)).U16(i);
    near.Receive(packet);
    EXPECT_EQ(near->Process(), 0);
  }
  EXPECT_EQ(ThreadAllocations(), before);
}

}  // namespace
}  // namespace kavrel::test
