/*
 * Checks forward error correction from the bottom up: first the masks that say which media packets
 * each FEC packet covers, then the parity bytes, then two endpoints. In the FecTest cases, near
 * sends a frame as RED packets with FEC behind them, a chosen few are left out, and far must still
 * deliver the frame's bytes. Packets go by their index in near's output, media first and FEC
 * after. The far endpoint lives through a whole test, so an unfinished frame stays with it until
 * later packets release it.
 */
#include <gmock/gmock.h>

#include "rtp_rtcp/fec/forward_error_correction.h"
#include "rtp_rtcp/fec/packet_masks.h"
#include "video_frames.h"

namespace kavrel::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(PacketMasks, CoverEveryPacketWithoutAnEmptyRow) {
  for (size_t media = 1; media <= kMaxProtectedPackets; ++media) {
    for (size_t fec = 1; fec <= media; ++fec) {
      const std::vector<PacketMask> masks = GeneratePacketMasks(media, fec, 0, false);
      ASSERT_EQ(masks.size(), fec);
      PacketMask covered = 0;
      for (const PacketMask mask : masks) {
        ASSERT_NE(mask, 0U);
        covered |= mask;
      }
      // Bit 47 stands for the first packet, so the union must be the top `media` bits and nothing
      // below. For two packets that is 2^48 - 2^46 = 0xC00000000000.
      ASSERT_EQ(covered, (MaskBit(0) << 1) - MaskBit(media - 1));
    }
  }
  EXPECT_THAT(GeneratePacketMasks(2, 2, 0, false), ElementsAre(0xC00000000000, 0x800000000000));
  EXPECT_THAT(GeneratePacketMasks(8, 1, 1, true), ElementsAre(0xFF0000000000));
  // With three important packets, the first three rows cover them in pairs (0 and 1, 0 and 2, 1
  // and 2), and the last row covers all eight.
  EXPECT_THAT(GeneratePacketMasks(8, 4, 3, true),
              ElementsAre(0xC00000000000, 0xA00000000000, 0x600000000000, 0xFF0000000000));
}

TEST(GenerateFec, WritesTheParityAndRefusesBadFrames) {
  const ForwardErrorCorrection fec(1);
  const Packets media{Hex("80600102 00000010 11111111 0f0f0f"),
                      Hex("80e00103 00000011 11111111 f1")};
  Packets out;
  // The number of FEC packets is packets times rate over 256, rounded: (2 * 63 + 128) / 256 = 0,
  // which counts as success without output.
  EXPECT_EQ(fec.GenerateFEC(media, {63}, 0, out), 0);
  EXPECT_THAT(out, IsEmpty());
  EXPECT_EQ(fec.GenerateFEC({}, {128}, 0, out), -1);
  EXPECT_EQ(fec.GenerateFEC(media, {128}, 3, out), -1);
  EXPECT_EQ(fec.GenerateFEC(media, {128}, -1, out), -1);
  EXPECT_EQ(fec.GenerateFEC(Packets(49, media[0]), {128}, 0, out), -1);
  EXPECT_EQ(fec.GenerateFEC(Packets{Bytes(11)}, {128}, 0, out), -1);
  EXPECT_EQ(fec.GenerateFEC(Packets{Bytes(1455)}, {128}, 0, out), -1);

  ASSERT_EQ(fec.GenerateFEC(media, {128}, 0, out), 0);
  // Each field is the XOR of both packets: markers 0 and 1 give 80, lengths 3 and 1 give 2, and
  // the shorter payload counts as f10000, so 0f0f0f becomes fe0f0f.
  EXPECT_THAT(out, ElementsAre(Hex("00800102 00000001 0002 0003 c000 fe0f0f")));
  // The list still holds the last result, and a list that isn't empty is refused.
  EXPECT_EQ(fec.GenerateFEC(media, {128}, 0, out), -1);

  out.clear();
  // Seventeen packets don't fit a 16-bit mask, so bit 0x40 announces the 48-bit one. An odd number
  // of equal packets XORs to the packet itself.
  ASSERT_EQ(fec.GenerateFEC(Packets(17, media[0]), {16}, 0, out), 0);
  EXPECT_THAT(out, ElementsAre(Hex("40600102 00000010 0003 0003 ffff80000000 0f0f0f")));
}

class FecTest : public testing::Test {
 protected:
  FecTest() {
    EXPECT_EQ(near->SetGenericFECStatus(true, kRed, kFec), 0);
    EXPECT_EQ(near->SetMaxTransferUnit(200), 0);
    // So close to 65535, the numbers wrap around during the longer tests.
    EXPECT_EQ(near->SetSequenceNumber(65000), 0);
  }

  // Sends a frame of that many packets, the last of them short.
  Packets SendFrame(size_t packetCount, uint8_t codeRate) {
    EXPECT_EQ(near->SetFECCodeRate(codeRate, 0), 0);
    frame = random.NextBytes(near->MaxDataPayloadLength() * (packetCount - 1) + 7);
    EXPECT_EQ(near.Send(kI420, timestamp += 3000, frame, kVideoFrameKey), 0);
    return near.TakeRtp();
  }

  // Clears only the record of deliveries. What far still holds of earlier frames can turn up in
  // the result.
  Bytes ReceiveWithout(const Packets& packets, std::initializer_list<size_t> lost) {
    far.TakeDelivered();
    for (size_t i = 0; i < packets.size(); ++i) {
      if (std::find(lost.begin(), lost.end(), i) == lost.end()) far.Receive(packets[i]);
    }
    return far.DeliveredBytes();
  }

  Endpoint near{Medium::kVideo, kNear};
  Endpoint far{Medium::kVideo, kFar};
  Random random{1};
  Bytes frame;
  uint32_t timestamp = 0;
};

TEST_F(FecTest, RecoversEverySingleLossExactly) {
  const uint32_t csrcs[] = {1, 2, 3};
  for (size_t count = 1; count <= kMaxProtectedPackets; ++count) {
    EXPECT_EQ(near->SetCSRCs(csrcs, count % 4), 0);
    // From a single FEC packet up to one for each media packet.
    const auto codeRate =
        static_cast<uint8_t>(count % 3 == 0 ? 85 * (count / 3 % 3 + 1) : 255 / count);
    for (size_t lost = 0; lost < count; ++lost) {
      const Packets packets = SendFrame(count, codeRate);
      ASSERT_EQ(packets.size(), count + (count * codeRate + 128) / 256);
      ASSERT_EQ(ReceiveWithout(packets, {lost}), frame) << lost << " of " << count;

      // FEC packets are reported as deliveries without payload. Once those are gone, index `lost`
      // is the rebuilt media packet.
      std::erase_if(far.delivered, [](const Delivery& part) { return part.payload.empty(); });
      const RTPHeader& recovered = far.delivered[lost].info.header;
      const RTPHeader sent = HeaderOf(packets[lost]);
      ASSERT_EQ(
          std::tie(recovered.markerBit, recovered.sequenceNumber, recovered.timestamp,
                   recovered.ssrc, recovered.numCSRCs),
          std::tie(sent.markerBit, sent.sequenceNumber, sent.timestamp, sent.ssrc, sent.numCSRCs));
    }
  }
}

TEST_F(FecTest, RepairsBurstsAndChainsOfRecoveries) {
  Packets packets = SendFrame(12, 64);
  // (12 * 64 + 128) / 256 gives three FEC packets, just enough for three losses in a row.
  EXPECT_EQ(ReceiveWithout(packets, {4, 5, 6}), frame);
  // The first FEC packet is of use only after the last has recovered one of its two.
  packets = SendFrame(3, 255);
  EXPECT_EQ(ReceiveWithout(packets, {0, 1, 4}), frame);
}

TEST_F(FecTest, AnIncompleteFrameWaitsForTheNext) {
  const Packets first = SendFrame(4, 64);
  EXPECT_THAT(ReceiveWithout(first, {1, 2}), IsEmpty());
  ASSERT_EQ(far.delivered.size(), 1U);
  EXPECT_EQ(far.delivered[0].info.frameType, kFrameEmpty);
  EXPECT_EQ(far.delivered[0].info.type.Video.codec, kRTPVideoFEC);

  far.TakeDelivered();
  far.Receive(SendFrame(2, 128)[0]);
  // The new timestamp gives up the old frame: packet 3 of it (65000 + 3) comes out, while the new
  // packet itself is held back.
  ASSERT_EQ(far.delivered.size(), 2U);
  EXPECT_EQ(far.delivered[1].info.header.sequenceNumber, 65003);
}

TEST_F(FecTest, AWholeFrameDoesNotWaitForItsFec) {
  EXPECT_EQ(near->SetSequenceNumber(100), 0);
  ReceiveWithout(SendFrame(2, 128), {});
  Packets packets = SendFrame(3, 128);
  std::swap(packets[0], packets[1]);
  packets.insert(packets.begin(), packets[1]);
  // The order is now 0, 1, 0, 2 and then the two FEC packets, which are the ones dropped.
  EXPECT_EQ(ReceiveWithout(packets, {4, 5}), frame);
}

TEST_F(FecTest, FramesLargerThanTheLimitsArriveWhole) {
  for (const size_t count : {50, 700}) {
    const Packets packets = SendFrame(count, 6);
    // The rate alone would give 700 packets (700 * 6 + 128) / 256 = 16 FEC packets. One shows that
    // only a limited part of the frame is protected.
    ASSERT_EQ(packets.size(), count + 1);
    Bytes received = ReceiveWithout(packets, {});
    const Bytes sent = frame;
    received = Join({received, ReceiveWithout(SendFrame(1, 255), {})});
    EXPECT_EQ(received, Join({sent, frame}));
  }
}

TEST_F(FecTest, UnequalProtectionGoesToTheFirstVp8Partition) {
  EXPECT_EQ(near->SetFECCodeRate(100, 0), 0);
  EXPECT_EQ(near->SetFECUepProtection(true, false), 0);
  frame = random.NextBytes(600);
  SendVp8(near, 3000, frame, {200, 400});
  EXPECT_EQ(ReceiveWithout(near.rtp, {0, 1}), frame);
}

TEST_F(FecTest, TakesMediaAndFecFromOneRedPacket) {
  // Packet 2, and the parity of packets 1 and 2.
  Bytes packet =
      RtpPacket(kRed, 2, 3000, Hex("fc000001 61 0f 0080 0001 00000000 0000 0001 c000 ff"));
  // The marker ends the frame at packet 2. The parity's marker bit is set too, so packet 1 is
  // rebuilt without one, and its payload is ff ^ 0f = f0.
  packet[1] |= 0x80;
  ASSERT_EQ(far.Receive(packet), 0);
  EXPECT_EQ(far.DeliveredBytes(), Hex("f00f"));
}

TEST_F(FecTest, RefusesMalformedRed) {
  // In order: a header cut short, a timestamp offset of 1, a second block that announces a third,
  // a block longer than the data, and a payload that is too large.
  for (const Bytes& payload : {Hex("fc"), Hex("fc000401 61 00"), Hex("fc000001 e1 00"),
                               Hex("fc000002 61 00"), Join({Hex("7c"), Bytes(1580)})}) {
    EXPECT_EQ(far.Receive(RtpPacket(kRed, 1, 3000, payload)), -1);
  }
  const Packets packets = SendFrame(2, 128);
  EXPECT_EQ(ReceiveWithout(packets, {}), frame);
}

TEST_F(FecTest, DropsFecThatRecoversNonsense) {
  for (const Bytes& fec : {
           Hex("00fc0001 00000bb8 0001 00"),            // no whole header
           Hex("00fc0001 00000bb8 0001 0002 8000 aa"),  // shorter than it protects
           Hex("00fc0001 00000bb8 ffff 0001 8000 aa"),  // recovers more than it protects
           Hex("0ffc0001 00000bb8 0001 0001 8000 aa"),  // too short for its CSRCs
           Hex("20fc0001 00000bb8 0001 0001 8000 aa"),  // too short for its padding
       }) {
    far.Receive(RtpPacket(kRed, 2, timestamp += 3000, Join({Hex("61"), fec})));
  }
  EXPECT_THAT(far.DeliveredBytes(), IsEmpty());
  // The mask names one packet only, so this parity rebuilds it with no media at hand.
  far.Receive(RtpPacket(kRed, 2, timestamp += 3000, Hex("61 00fc0001 00000bb8 0001 0001 8000 aa")));
  EXPECT_EQ(far.DeliveredBytes(), Hex("aa"));
}

TEST_F(FecTest, ABadPacketDoesNotBlockTheRest) {
  far.Receive(RtpPacket(kRed, 1, 3000, Hex("78 10 aa")));
  far.Receive(RtpPacket(kRed, 2, 3000, Hex("78 80")));
  far.Receive(RtpPacket(kRed, 3, 3000, Hex("78 00 bb")));
  EXPECT_EQ(far.Receive(RtpPacket(kRed, 4, 6000, Hex("78 10 cc"))), 0);
  far.Receive(RtpPacket(kRed, 5, 9000, Hex("78 10 dd")));
  // The second packet promises a descriptor extension that isn't there and is dropped alone. Each
  // new timestamp releases the frame before it, so dd is still waiting.
  EXPECT_EQ(far.DeliveredBytes(), Hex("aabbcc"));
}

}  // namespace
}  // namespace kavrel::test
