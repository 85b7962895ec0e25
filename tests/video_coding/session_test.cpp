// The packets of one frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "video_coding/jitter/session_info.h"

namespace kavrel::video {
namespace {

using enum PacketCompleteness;
using Insertion = SessionInfo::Insertion;

// Feeds small packets to SessionInfo, which orders the packets of one frame and joins their
// payloads in a VideoBuffer. Add derives the position flags from the completeness, and Text reads
// back the joined bytes, so payloads of a few letters show what was kept and where. The tests
// cover arrival order, the limit on the number range, removal of undecodable packets, preparation
// for H.263 and the clearing of NACK lists.
struct Session {
  Insertion Add(int number, const std::string& text, PacketCompleteness completeness = kMiddle,
                bool sharesByte = false) {
    VideoPacket packet;
    packet.sequenceNumber = static_cast<uint16_t>(number);
    packet.payload = {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
    packet.frameType = text.empty() ? kFrameEmpty : kVideoFrameDelta;
    packet.completeness = completeness;
    packet.video.isFirstPacket = completeness == kStart;
    packet.markerBit = completeness == kEnd;
    packet.orWithPreviousByte = sharesByte;
    packet.insertStartCode = startCodes;
    return info.InsertPacket(packet, frame);
  }

  std::string Text() const { return {frame.Bytes().begin(), frame.Bytes().end()}; }

  SessionInfo info;
  VideoBuffer frame;
  bool startCodes = false;
};

TEST(VideoSessionTest, EveryOrderOfArrivalGivesTheSameFrame) {
  const std::string texts[] = {"a", "bb", "ccc", "dd"};
  const PacketCompleteness places[] = {kStart, kMiddle, kMiddle, kEnd};
  // The last three put the wrap to 0 after the third, second and first packet.
  for (const int first : {10, 65533, 65534, 65535}) {
    // Must start sorted, since next_permutation returns false on coming back to sorted order; that
    // gives all 24 orders.
    int order[] = {0, 1, 2, 3};
    do {
      Session session;
      for (const int i : order) {
        EXPECT_FALSE(session.info.IsComplete());
        ASSERT_EQ(session.Add(first + i, texts[i], places[i]), Insertion::kAdded);
        ASSERT_EQ(session.Add(first + i, "x"), Insertion::kDuplicate);
      }
      EXPECT_TRUE(session.info.IsComplete());
      EXPECT_EQ(session.Text(), "abbcccdd");
      EXPECT_EQ(session.info.LowSequenceNumber(), first);
      EXPECT_EQ(session.info.HighSequenceNumber(), (first + 3) % 65536);
    } while (std::next_permutation(order, order + 4));
  }
}

TEST(VideoSessionTest, PacketBeyondThe800thChangesNothing) {
  for (const int direction : {1, -1}) {
    Session session;
    session.Add(5, "a");
    // At 32768, half the number range, both directions name the same packet, 32773.
    for (const int distance : {800, 32767, 32768}) {
      EXPECT_EQ(session.Add(5 + direction * distance, "x"), Insertion::kNoRoom);
    }
    EXPECT_EQ(session.info.LowSequenceNumber(), session.info.HighSequenceNumber());
    EXPECT_EQ(session.Add(5 + direction * 799, "b"), Insertion::kAdded);
    EXPECT_EQ(session.Text(), direction > 0 ? "ab" : "ba");
  }
}

TEST(VideoSessionTest, MakeDecodableRemovesWhatDependsOnALostPacket) {
  // A packet for each letter, which is its payload: (S)tart, (M)iddle, (E)nd, (W)hole; '.' is lost.
  const std::pair<std::string, std::string> cases[] = {
      {"SM.MESE", "SMSE"}, {"S.MW", "SW"}, {"S.M", "S"},   {"MMESE", "SE"},
      {"ESE", "SE"},       {"MM", ""},     {"W..W", "WW"}, {"SE.SE", "SESE"},
  };
  for (const auto& [packets, left] : cases) {
    Session session;
    for (size_t i = 0; i < packets.size(); ++i) {
      // The position in the string is the enum's value, and 0 means lost: the number i is then
      // skipped and leaves a gap.
      const size_t completeness = std::string(".WSME").find(packets[i]);
      if (completeness == 0) continue;
      session.Add(static_cast<int>(i), {packets[i]}, static_cast<PacketCompleteness>(completeness));
    }
    // In SM.MESE number 2 is lost, so the M and E at 3 and 4 go too, and the S at 5 starts afresh.
    session.info.MakeDecodable(session.frame);
    EXPECT_EQ(session.Text(), left) << packets;
  }
}

TEST(VideoSessionTest, SharedBytesStartCodesAndLossMarks) {
  Session session;
  session.Add(1, "a\x40");
  session.Add(2, "\x02z", kMiddle, true);
  session.Add(4, "qq", kMiddle, true);
  session.startCodes = true;
  session.Add(5, "e");
  session.info.PrepareForDecode(session.frame, kVideoCodecH263);
  // 0x40 and 0x02 merge into 0x42, which is B. Packet 3 is lost, so packet 4 has no byte to share
  // with and its qq comes out as zeros. The last three zeros and the 1 are the start code of
  // packet 5. Written as one literal, \x01e would be read as a single escape.
  EXPECT_EQ(session.Text(), "aBz" + std::string(10 + 2 + 3, '\0') + "\x01" + "e");

  Session orphan;
  orphan.Add(2, "zz", kMiddle, true);
  orphan.info.PrepareForDecode(orphan.frame, kVideoCodecH263);
  EXPECT_EQ(orphan.Text(), "");
}

TEST(VideoSessionTest, NackClearingStaysWithinTheList) {
  Session session;
  for (const int number : {10, 12, 13}) session.Add(number, "x");
  session.Add(15, "");
  using List = std::vector<int32_t>;
  const struct {
    List before, plain, hybrid;
  } cases[] = {
      {{11, 12, 13}, {11, 12, 13}, {11, 12, 13}},
      {{9, 10, 11, 12}, {9, -1, 11, -1}, {9, -1, 11, -1}},
      {{10, 11, 12, 13, 14, 15, 16}, {-1, 11, -1, -1, 14, 15, 16}, {-1, 11, -1, -1, 14, -1, 16}},
  };
  for (const auto& c : cases) {
    List list = c.before;
    // The first list lacks 10, the session's first number, and stays as it is although 12 and 13
    // arrived. The empty packet 15 is cleared by the hybrid form only.
    session.info.ZeroOutNackList(list);
    EXPECT_EQ(list, c.plain);
    list = c.before;
    EXPECT_TRUE(session.info.ZeroOutNackListHybrid(list));
    EXPECT_EQ(list, c.hybrid);
  }
}

}  // namespace
}  // namespace kavrel::video
