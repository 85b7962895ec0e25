/*
 * Checks the RTP dump writer against a temporary file. One test builds the expected file by hand,
 * record by record, and compares it byte for byte; another turns the records into a capture that
 * tshark must read as one RTP stream; the last makes starting and writing fail. A stepped clock
 * gives every record an exact time, counted from the latest Start.
 */
#include "utility/rtp_dump.h"

#include <gtest/gtest.h>
#include <win32_control.h>

#include <cstdio>

#include "media_file/full_disk.h"
#include "platform/byte_io.h"
#include "platform/owned.h"
#include "support/command.h"
#include "support/files.h"

namespace kavrel::test {
namespace {

// The 14 characters of the text line and 16 more bytes, zero in these files, come before the first
// record.
constexpr size_t kPreambleBytes = 30;

class RtpDumpTest : public testing::Test {
 protected:
  int32_t Dump(const Bytes& packet) {
    return _dump->DumpPacket(packet.data(), static_cast<uint16_t>(packet.size()));
  }

  TempDir _dir;
  const std::string _path = _dir.Path("call.rtp");
  // Declared last, so it is destroyed before the directory that holds its file.
  const Owned<RtpDump, &DestroyRtpDump> _dump{CreateRtpDump()};
};

TEST_F(RtpDumpTest, HoldsThePacketsWithTheirTimes) {
  // The clock starts 256 ticks below its 32-bit wrap, so the offset of 1234 is measured across it.
  win32::SteppedClock clock(0xFFFFFF00);
  EXPECT_EQ(Dump({0x80, 0}), 0);
  ASSERT_EQ(_dump->Start(_dir.Path("earlier.rtp").c_str()), 0);
  clock.Advance(50);
  ASSERT_EQ(_dump->Start(_path.c_str()), 0);
  EXPECT_TRUE(_dump->IsDumping());

  const std::string line = "#!rtpplay1.0 \n";
  Bytes expected(line.begin(), line.end());
  expected.resize(kPreambleBytes);
  const auto dump = [&](const Bytes& packet, const Bytes& header) {
    EXPECT_EQ(Dump(packet), 0);
    expected.insert(expected.end(), header.begin(), header.end());
    expected.insert(expected.end(), packet.begin(), packet.end());
  };
  dump({200}, {0, 9, 0, 1, 0, 0, 0, 0});
  clock.Advance(1234);
  // A record length counts its own 8 header bytes: 172 + 8 = 0xB4. The packet length 0xAC and the
  // offset 1234 = 0x4D2 follow.
  dump(Bytes(172, 0x80), {0, 0xB4, 0, 0xAC, 0, 0, 4, 0xD2});
  // RTCP types get a packet length of 0; their neighbours on the next line count as RTP.
  for (const uint8_t type : {192, 200, 207}) dump({0x80, type}, {0, 10, 0, 0, 0, 0, 4, 0xD2});
  for (const uint8_t type : {193, 199, 208}) dump({0x80, type}, {0, 10, 0, 2, 0, 0, 4, 0xD2});
  // 65527 + 8 = 65535 is the most that the 16-bit record length holds.
  dump(Bytes(65527), {0xFF, 0xFF, 0xFF, 0xF7, 0, 0, 4, 0xD2});
  EXPECT_EQ(Dump(Bytes(65528)), -1);
  EXPECT_EQ(Dump({}), -1);

  EXPECT_EQ(_dump->Stop(), 0);
  EXPECT_EQ(Dump({0x80, 0}), 0);
  EXPECT_TRUE(ReadFile(_path) == expected);
}

TEST_F(RtpDumpTest, TsharkFindsTheStreamInIt) {
  win32::SteppedClock clock;
  ASSERT_EQ(_dump->Start(_path.c_str()), 0);
  for (uint8_t number = 1; number <= 3; ++number) {
    clock.Advance(20);
    Dump({0x80, 0, 0, number, 0, 0, 0, number, 1, 2, 3, 4, 0xFF});
  }
  EXPECT_EQ(_dump->Stop(), 0);

  // The first line names no address, so tshark gets the records as a hex listing.
  const Bytes file = ReadFile(_path);
  std::string listing;
  char text[32];
  for (ByteReader reader{std::span(file).subspan(kPreambleBytes)}; reader.Remaining() > 0;) {
    const size_t length = reader.U16() - 8U;
    reader.Skip(2);
    // The offset 0000 starts a new packet for text2pcap. Times stay below 1000 ms, so they fit the
    // three decimals.
    std::snprintf(text, sizeof(text), "00:00:00.%03u 0000", reader.U32());
    listing += text;
    for (const uint8_t byte : reader.Take(length)) {
      std::snprintf(text, sizeof(text), " %02x", byte);
      listing += text;
    }
    listing += "\n";
  }
  WriteFile(_path, AsBytes(listing.data(), static_cast<int64_t>(listing.size())));
  const std::string capture = _dir.Path("call.pcap");
  EXPECT_EQ(
      RunCommand("text2pcap -q -t %H:%M:%S.%f -u 5004,5004 " + _path + " " + capture +
                 " >/dev/null && tshark -r " + capture +
                 " -d udp.port==5004,rtp -T fields -e rtp.seq -e rtp.ssrc -e frame.time_relative"),
      "1\t0x01020304\t0.000000000\n2\t0x01020304\t0.020000000\n3\t0x01020304\t0.040000000\n");
}

TEST_F(RtpDumpTest, ReportsFailedWrites) {
  EXPECT_EQ(_dump->Start(nullptr), -1);
  EXPECT_EQ(_dump->Start(_dir.Path("no/such").c_str()), -1);
  {
    const FullDisk disk(kPreambleBytes - 1);
    EXPECT_EQ(_dump->Start(_path.c_str()), -1);
  }
  const FullDisk disk(1000);
  ASSERT_EQ(_dump->Start(_path.c_str()), 0);
  EXPECT_EQ(Dump(Bytes(60000)), -1);
  EXPECT_FALSE(_dump->IsDumping());
}

}  // namespace
}  // namespace kavrel::test
