/*
 * Sends frames of five payload types from one endpoint to another and checks that the joined
 * payloads equal what was sent. Most tests put a frame in near and call CarryFrame, which moves
 * the packets to far and leaves them in packets and parts, so both describe the latest frame
 * alone. Others hand-make packets for near to receive, or call the H.263 parser and the VP8
 * packetizer directly. Room set with SetRoom stays in force until the next change, so it comes
 * before the sending.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include "h263_picture.h"
#include "platform/bit_io.h"
#include "rtp_rtcp/video/h263_information.h"
#include "rtp_rtcp/video/vp8_packetizer.h"
#include "video_frames.h"

namespace kavrel::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Two endpoints, with the packets and deliveries of the last carried frame kept for the test body.
class VideoTest : public testing::Test {
 protected:
  // Carries the packets of one frame across, and joins what is delivered as a decoder would.
  Bytes CarryFrame() {
    packets = near.TakeRtp();
    for (const Bytes& packet : packets) {
      EXPECT_LE(packet.size(), near->MaxPayloadLength());
      // The loop variable is a reference into packets, so comparing addresses finds the last
      // element: the marker must be set there and nowhere else.
      EXPECT_EQ(HeaderOf(packet).markerBit, &packet == &packets.back());
    }
    far.Receive(packets);
    parts = far.TakeDelivered();
    Bytes frame;
    for (const Delivery& part : parts) {
      auto from = part.payload.begin();
      // H.263 packets may split a byte. Both halves arrive with the other's bits zero, so OR joins
      // them: 0xE0 and 0x15 give 0xF5. The first part must have no shared bits, as there is no
      // last byte yet to join.
      if (part.info.type.Video.codecHeader.H263.bits) frame.back() |= *from++;
      frame.insert(frame.end(), from, part.payload.end());
    }
    return frame;
  }

  const RTPVideoHeader& FirstHeader() const { return parts.at(0).info.type.Video; }

  Endpoint near{Medium::kVideo, kNear};
  Endpoint far{Medium::kVideo, kFar};
  Packets packets;
  std::vector<Delivery> parts;
};

TEST_F(VideoTest, GenericFramesAreSliced) {
  const uint32_t csrcs[] = {1, 2, 3};
  EXPECT_EQ(near->SetCSRCs(csrcs, 3), 0);
  const Bytes frame = Random(1).NextBytes(4000);
  for (const uint32_t timestamp : {3000, 6000}) {
    ASSERT_EQ(near.Send(kI420, timestamp, frame, kVideoFrameKey), 0);
    EXPECT_EQ(CarryFrame(), frame);
  }
  // The second frame overwrote parts, so these are its three packets and not six.
  ASSERT_EQ(parts.size(), 3U);
  EXPECT_TRUE(FirstHeader().isFirstPacket);
  EXPECT_EQ(FirstHeader().width, 0);
  EXPECT_FALSE(parts[1].info.type.Video.isFirstPacket);
  // An empty frame is an error, not a frame without packets.
  EXPECT_EQ(near.Send(kI420, 9000, {}, kVideoFrameKey), -1);
}

TEST_F(VideoTest, FailsWhenNoRoomIsLeft) {
  // By SetRoom's count the headers take 40 bytes, and 15 CSRCs of 4 bytes take 60 more. Of 128
  // bytes 28 remain, and with FEC on nothing is left of them.
  const std::vector<uint32_t> csrcs(15, 1);
  EXPECT_EQ(near->SetCSRCs(csrcs.data(), 15), 0);
  EXPECT_EQ(near->SetGenericFECStatus(true, kRed, kFec), 0);
  EXPECT_EQ(near->SetMaxTransferUnit(128), 0);
  EXPECT_EQ(near->MaxDataPayloadLength(), 0);
  for (const int8_t type : {kI420, kVp8, kH263, kH263Plus, kMpeg4}) {
    EXPECT_EQ(near.Send(type, 0, MakeH263Picture({}).bytes, kVideoFrameKey), -1);
  }
  // Now there is room, but not for one macroblock or up to a start code.
  EXPECT_EQ(near->SetGenericFECStatus(false, 0, 0), 0);
  // Turning FEC off gives the 28 bytes back while the CSRCs stay, so these two calls fail for lack
  // of a place to cut.
  EXPECT_EQ(near.Send(kH263, 0, MakeH263Picture({}).bytes, kVideoFrameKey), -1);
  // A hundred bytes of value 1 hold no zeros, hence no marker to cut at.
  EXPECT_EQ(near.Send(kMpeg4, 0, Bytes(100, 1), kVideoFrameKey), -1);
  // Refused frames must not leave some of their packets behind.
  EXPECT_THAT(near.rtp, IsEmpty());
}

TEST_F(VideoTest, Mpeg4IsCutInFrontOfMarkers) {
  SetRoom(near, 400);
  for (uint32_t seed = 0; seed < 20; ++seed) {
    const bool key = seed % 2 == 0;
    // The filler bytes are never zero, so the start code and the markers are the sole places with
    // two zeros in a row. The added marker tests one at the very end, with nothing after it.
    const Bytes frame = Join({Mpeg4Frame(key, 20, seed), Hex("000080")});
    ASSERT_EQ(near.Send(kMpeg4, seed, frame, kVideoFrameKey), 0);
    EXPECT_EQ(CarryFrame(), frame);
    // Every frame is sent as a key frame, so a delta here shows that the receiver reads the type
    // from the payload: 0x10 after the start code is key, 0x50 is delta.
    EXPECT_EQ(parts[0].info.frameType, key ? kVideoFrameKey : kVideoFrameDelta);
    for (const Delivery& part : parts) {
      // The OR is zero when both bytes are, which holds for a start code and for a marker alike.
      EXPECT_EQ(part.payload[0] | part.payload[1], 0);
      EXPECT_EQ(part.info.type.Video.isFirstPacket, &part == &parts[0]);
    }
  }
}

TEST_F(VideoTest, Vp8IsCutIntoEqualPartsWithItsDescriptor) {
  SetRoom(near, 1000);
  // The lowest bit of the first VP8 byte is clear in a key frame, as in 0x10.
  const Bytes frame = Join({Hex("10"), Random(1).NextBytes(2999)});
  ASSERT_EQ(SendVp8(near, 0, frame, {}, {true, 200, 7, 2}), 0);
  EXPECT_EQ(CarryFrame(), frame);
  // With a descriptor in 1000 bytes of room, three packets cannot hold 3000 bytes. Four take about
  // 750 each, rather than three full ones and a small rest.
  ASSERT_EQ(packets.size(), 4U);
  for (const Delivery& part : parts) EXPECT_NEAR(part.payload.size(), 750, 5);
  // After the 12 byte RTP header, 0xB0 marks an extension, a non-reference frame and the start of
  // partition 0. 0xE0 announces the three fields: picture 200 as 0x80 0xC8, since it needs more
  // than 7 bits, then 7, then 2 << 5 = 0x40.
  EXPECT_THAT(std::span(packets[0]).subspan(12, 6), ElementsAre(0xB0, 0xE0, 0x80, 0xC8, 7, 0x40));
  // Later packets drop the start bit (0xB0 to 0xA0) and the picture ID (0xE0 to 0x60), and so have
  // two bytes less.
  EXPECT_THAT(std::span(packets[1]).subspan(12, 4), ElementsAre(0xA0, 0x60, 7, 0x40));

  EXPECT_EQ(parts[0].info.frameType, kVideoFrameKey);
  EXPECT_TRUE(FirstHeader().isFirstPacket);
  const RTPVideoHeaderVP8& fields = FirstHeader().codecHeader.VP8;
  EXPECT_EQ(std::tuple(fields.nonReference, fields.pictureId, fields.tl0PicIdx, fields.temporalIdx),
            std::tuple(true, 200, 7, 2));
  EXPECT_EQ(parts[1].info.type.Video.codecHeader.VP8.pictureId, kNoPictureId);
}

TEST_F(VideoTest, Vp8SurvivesAnyPartitions) {
  Random random(2);
  for (uint32_t round = 0; round < 300; ++round) {
    SetRoom(near, random.Between(88, 300));
    std::vector<uint32_t> partitions(random.Between(1, 16));
    for (uint32_t& size : partitions) size = random.Between(0, random.Chance(0.5) ? 3 : 600);
    // Drawn sizes may all be zero, and an empty frame is refused, so the last partition gets at
    // least one byte.
    ++partitions.back();
    size_t total = 0;
    for (const uint32_t size : partitions) total += size;
    const Bytes frame = random.NextBytes(total);
    ASSERT_EQ(SendVp8(near, round, frame, partitions, {false, 5, 1, 1}), 0);
    ASSERT_EQ(CarryFrame(), frame);
  }
  // The sizes must add up to the frame: 11 and 9 both miss 10. The 17 partitions below do add up,
  // and are refused for their number.
  EXPECT_EQ(SendVp8(near, 0, Bytes(10), {4, 7}), -1);
  EXPECT_EQ(SendVp8(near, 0, Bytes(10), {4, 5}), -1);
  EXPECT_EQ(SendVp8(near, 0, Bytes(17), std::vector<uint32_t>(17, 1)), -1);
}

TEST(Vp8Packetizer, ModesTreatPartitionsDifferently) {
  using Layout = std::vector<std::pair<int, size_t>>;  // descriptor and bytes of each packet
  // The limit of 100 leaves 99 bytes beside a one byte descriptor, whose low bits name the
  // partition and whose 0x10 marks its start. Strict never joins partitions and halves the 120
  // bytes. Aggregate joins 10 and 20. Sloppy fills 99 bytes and sends the other 56, which begin
  // inside partition 2 and so lack 0x10.
  const std::pair<Vp8PacketMode, Layout> cases[] = {
      {Vp8PacketMode::kStrict, {{0x10, 10}, {0x11, 20}, {0x12, 60}, {0x02, 60}, {0x13, 5}}},
      {Vp8PacketMode::kAggregate, {{0x10, 30}, {0x12, 60}, {0x02, 60}, {0x13, 5}}},
      {Vp8PacketMode::kSloppy, {{0x10, 99}, {0x02, 56}}},
  };
  const Bytes frame(155);
  const FragmentationInfo partitions{4, {}, {10, 20, 120, 5}};
  for (const auto& [mode, expected] : cases) {
    const PacketizedFrame payloads =
        Vp8Packetizer::Packetize(frame, 100, &partitions, nullptr, mode);
    Layout layout;
    for (const VideoPayload& part : *payloads)
      layout.emplace_back(part.header[0], part.data.size());
    EXPECT_EQ(layout, expected);
  }
}

// Shared by the parser test and the packet size test. Format 3 is 352 pixels wide, the default
// format 176.
const H263Options kH263Variants[] = {
    {},
    {.inter = true},
    {.inter = true, .gobsPerHeader = 2, .alignGobs = true, .endOfSequence = true},
    {.format = 3, .inter = true, .gobsPerHeader = 18},
};

TEST(H263Information, FindsEveryGobAndMacroblock) {
  for (const H263Options& options : kH263Variants) {
    const H263Picture picture = MakeH263Picture(options);
    H263Information information;
    const H263Info* info = information.GetInfo(picture.bytes);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->gobs.size(), picture.gobStartBits.size());
    // Counts macroblocks through the whole picture, so at the start of a GOB it equals the number
    // in all GOBs before it.
    size_t index = 0;
    for (size_t i = 0; i < info->gobs.size(); ++i) {
      ASSERT_EQ(information.GOBStartMB(i), static_cast<int32_t>(index));
      const H263Gob* gob = information.GetMBInfo(i);
      ASSERT_NE(gob, nullptr);
      EXPECT_EQ(gob->startBit, picture.gobStartBits[i]);
      for (const H263Macroblock& found : gob->macroblocks) {
        const H263Picture::Macroblock& made = picture.macroblocks.at(index++);
        ASSERT_EQ(std::tuple(found.endBit, found.hmv1, found.vmv1),
                  std::tuple(made.endBit, made.horizontal, made.vertical));
      }
    }
    // Catches macroblocks missing at the end of the last GOB; surplus ones already throw in at().
    EXPECT_EQ(index, picture.macroblocks.size());
  }
}

TEST(H263Information, RefusesWhatCannotBe) {
  const H263Picture picture = MakeH263Picture({.alignGobs = true});
  H263Information information;
  for (const int number : {0, 3, 9, 30}) {
    Bytes bytes = picture.bytes;
    // Aligned GOBs start on a byte, so the third byte holds the last bit of the start code, five
    // bits of GOB number and two more bits. Number 8 belongs here; 3 gives 0x81 | 0x0C = 0x8D.
    bytes[picture.gobStartBits[8] / 8 + 2] = 0x81 | number << 2;
    EXPECT_EQ(information.GetInfo(bytes), nullptr) << number;
  }
  EXPECT_EQ(information.GetInfo(std::span(picture.bytes).first(7)), nullptr);
  EXPECT_EQ(information.GetInfo(std::span(picture.bytes).subspan(1)), nullptr);

  // GetInfo still succeeds without the last 5 bytes. The damage shows when GetMBInfo reads the
  // macroblocks of GOB 8, while GOB 7 stays readable.
  ASSERT_NE(information.GetInfo(std::span(picture.bytes).first(picture.bytes.size() - 5)), nullptr);
  EXPECT_EQ(information.GetMBInfo(9), nullptr);
  EXPECT_NE(information.GetMBInfo(7), nullptr);
  EXPECT_EQ(information.GetMBInfo(8), nullptr) << "it is cut short";

  Bytes extended = picture.bytes;
  // The source format is three bits wide and ends two bits above the bottom of this byte.
  extended[4] |= kH263ExtendedFormat << 2;
  ASSERT_NE(information.GetInfo(extended), nullptr);
  EXPECT_EQ(information.GetMBInfo(0), nullptr);
}

TEST_F(VideoTest, H263SurvivesBothFormatsAtAnyPacketSize) {
  for (const int8_t type : {kH263, kH263Plus}) {
    for (const H263Options& options : kH263Variants) {
      for (int room = 130; room < 1400; room += 97) {
        SetRoom(near, room);
        // The room also serves as seed and timestamp, so each size gets its own picture.
        const Bytes frame = MakeH263Picture(options, room).bytes;
        ASSERT_EQ(near.Send(type, room, frame, kVideoFrameKey), 0);
        ASSERT_EQ(CarryFrame(), frame) << "room " << room;
        EXPECT_TRUE(FirstHeader().isFirstPacket);
        EXPECT_EQ(FirstHeader().width, options.format == 2 ? 176 : 352);
        EXPECT_EQ(parts[0].info.frameType, options.inter ? kVideoFrameDelta : kVideoFrameKey);
      }
    }
  }
}

TEST_F(VideoTest, H263ModeBHeadersDescribeTheirFirstMacroblock) {
  SetRoom(near, 150);
  const H263Picture picture = MakeH263Picture({.inter = true, .gobsPerHeader = 3});
  ASSERT_EQ(near.Send(kH263, 0, picture.bytes, kVideoFrameDelta), 0);
  size_t startBit = 0;
  for (const Bytes& packet : near.rtp) {
    BitReader header(std::span<const uint8_t>(packet).subspan(12));
    // Widens a 7 bit two's complement number: 0x7F becomes 0xFE, which is -2, and half of that is
    // -1. The lowest bit is zero, so the division is exact.
    const auto readSigned = [&] { return static_cast<int8_t>(header.Read(7) << 1) / 2; };
    ASSERT_EQ(header.Read(2), 2U) << "mode B";
    // Bits of the first and last byte that belong to the neighbouring packets. Only the sum is
    // used, so the order of the two reads does not matter.
    const size_t sharedBits = header.Read(3) + header.Read(3);
    EXPECT_EQ(header.Read(3), 2U) << "QCIF";
    const uint32_t quant = header.Read(5);
    const uint32_t gob = header.Read(5);
    // The quantiser changes with each GOB header, here at every third GOB: GOB 7 still has that of
    // GOB 6.
    EXPECT_EQ(quant, H263Picture::kQuant + gob / 3 * 3);
    // QCIF has 11 macroblocks in a GOB, so address 4 in GOB 2 is number 26.
    const H263Picture::Macroblock& first = picture.macroblocks.at(gob * 11 + header.Read(9));
    EXPECT_EQ(first.startBit, startBit);
    EXPECT_EQ(header.Read(6), 8U) << "inter, without options";
    EXPECT_EQ(readSigned(), first.horizontal);
    EXPECT_EQ(readSigned(), first.vertical);
    EXPECT_EQ(header.Read(14), 0U);
    // 12 bytes of RTP header and 8 of mode B header are not picture. A packet of 120 bytes with 5
    // shared bits moves the start by 795 bits.
    startBit += (packet.size() - 20) * 8 - sharedBits;
  }
}

TEST_F(VideoTest, ReadsPayloadHeadersOfOtherSenders) {
  // The data column is what must be delivered. In the first row 0xcb disowns one bit in front and
  // three at the end, so ffff becomes 7ff8. In the H.263+ rows 0x04 stands for two zero bytes,
  // which are put back, and 0410 also skips two bytes of extra header. The VP8 rows end in the
  // same 00, which tells the frame type only in partition 0.
  const struct {
    int8_t type;
    const char* payload;
    FrameType frame;
    int width;
    const char* data;
  } cases[] = {
      {kH263, "cb400000 80000000 00000000 ffff", kVideoFrameDelta, 0, "7ff8"},  // mode C
      {kH263, "00400000 00008002", kVideoFrameKey, 0, "00008002"},              // header cut short
      {kH263Plus, "0410 eeee 80020c", kVideoFrameKey, 352, "0000 80020c"},
      {kH263Plus, "0400 80", kVideoFrameDelta, 0, "0000 80"},
      {kH263Plus, "0400 80021c a00100", kVideoFrameKey, 176, "0000 80021ca00100"},
      {kH263Plus, "0400 80021c e001041093e3c0", kVideoFrameDelta, 316, "0000 80021ce001041093e3c0"},
      {kH263Plus, "0400 80021c 10", kVideoFrameDelta, 0, "0000 80021c10"},
      {kVp8, "908005 00", kVideoFrameKey, 0, "00"},
      {kVp8, "11 00", kVideoFrameDelta, 0, "00"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.payload);
    ASSERT_EQ(near.Receive(RtpPacket(test.type, 1, 0, Hex(test.payload))), 0);
    const Delivery& part = near.delivered.back();
    EXPECT_EQ(part.info.frameType, test.frame);
    EXPECT_EQ(part.info.type.Video.width, test.width);
    EXPECT_EQ(part.payload, Hex(test.data));
  }
  EXPECT_EQ(near->SetH263InverseLogic(true), 0);
  // The same four header bytes as in the second row above, which gave a key frame, now mean a
  // delta frame.
  near.Receive(RtpPacket(kH263, 1, 0, Hex("00400000 ff")));
  EXPECT_EQ(near.delivered.back().info.frameType, kVideoFrameDelta);
}

TEST_F(VideoTest, RefusesMalformedPayloads) {
  // Several end where their picture data should begin: 0010 announces two bytes of extra header
  // and has just those two. 908080 breaks off inside a two byte picture ID.
  const std::pair<int8_t, Bytes> cases[] = {
      {kH263, Hex("804000")},       {kH263, Hex("07400000")},
      {kH263, Bytes(1505)},         {kH263Plus, Hex("0400")},
      {kH263Plus, Hex("0600ff")},   {kH263Plus, Hex("0010ffff")},
      {kMpeg4, Hex("000001b6 10")}, {kVp8, Hex("10")},
      {kVp8, Hex("908080")},        {kFec, Bytes(20)},
  };
  for (const auto& [type, payload] : cases)
    EXPECT_EQ(near.Receive(RtpPacket(type, 1, 0, payload)), -1);
  EXPECT_THAT(near.delivered, IsEmpty());
}

TEST_F(VideoTest, AsksForAKeyFrameOnTheRtpPathByDefault) {
  ASSERT_EQ(near->RequestKeyFrame(kVideoFrameKey), 0);
  // An RTCP packet of version 2 and type 192, whose length 1 counts the words after the first,
  // leaves on the RTP path.
  EXPECT_THAT(near.rtp, ElementsAre(Hex("80c00001 11111111")));
  far.Receive(near.rtp);
  EXPECT_THAT(far.events, IsEmpty());
}

}  // namespace
}  // namespace kavrel::test
