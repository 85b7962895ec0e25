// A keypad tester's stream, telephone events (RFC 4733) and no speech, into an engine whose speaker
// spandsp's detector hears.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_io.h"
#include "system/digit_detector.h"
#include "system/listening.h"
#include "win32_control/kernel.h"

namespace kavrel::test {
namespace {

constexpr std::string_view kKeys = "0123456789*#ABCD";
constexpr int kEventPayloadType = 106;
constexpr int kStepMs = 10;

// Sends what a tester sends for a row of keys: for each, a packet every 20 ms that holds the key's
// start and its duration so far, the last three times with the end bit, then a pause in which
// nothing is sent. The RTP clock runs on through the pauses, at 8000 a second.
class Tester {
 public:
  Tester(uint32_t firstTimestamp, int toneMs, int pauseMs)
      : _timestamp(firstTimestamp), _toneMs(toneMs), _pauseMs(pauseMs) {}

  /// The packets for the 10 ms that end at `nowMs`, in which key `index` of `keys` may be sent.
  std::vector<WirePacket> Step(std::string_view keys, int64_t nowMs) {
    std::vector<WirePacket> packets;
    const int64_t periodMs = _toneMs + _pauseMs;
    const auto index = static_cast<size_t>(nowMs / periodMs);
    const int64_t intoMs = nowMs % periodMs;
    if (index >= keys.size() || intoMs == 0 || intoMs > _toneMs || intoMs % 20 != 0) return packets;

    const auto event = static_cast<uint8_t>(kKeys.find(keys[index]));
    const uint32_t start = _timestamp + static_cast<uint32_t>(index * periodMs * 8);
    const bool end = intoMs == _toneMs;
    for (int copy = 0; copy < (end ? 3 : 1); ++copy) {
      packets.push_back(Packet(intoMs == 20, start, event, end, static_cast<int>(intoMs * 8)));
    }
    return packets;
  }

  int channel = 0;

 private:
  WirePacket Packet(bool marker, uint32_t start, uint8_t event, bool end, int duration) {
    WirePacket packet{.channel = channel, .size = 16};
    ByteWriter writer(std::span(packet.bytes).first(packet.size));
    writer.U8(0x80);
    writer.U8(static_cast<uint8_t>((marker ? 0x80 : 0) | kEventPayloadType));
    writer.U16(_sequenceNumber++);
    writer.U32(start);
    writer.U32(kSsrc);
    writer.U8(event);
    writer.U8(static_cast<uint8_t>((end ? 0x80 : 0) | 10));
    writer.U16(static_cast<uint16_t>(duration));
    return packet;
  }

  static constexpr uint32_t kSsrc = 0x327B23C6;
  const uint32_t _timestamp;
  const int _toneMs;
  const int _pauseMs;
  uint16_t _sequenceNumber = 17;
};

TEST(EventStream, EveryKeyOfAStreamWithoutSpeechIsHeard) {
  // Each key twice, so that a pause that is not heard loses a key.
  std::string keys;
  for (const char key : kKeys) keys += std::string(2, key);

  for (const uint32_t firstTimestamp : {0u, 1000u, 0x6B8B4567u, 0xFFFFFF00u}) {
    SCOPED_TRACE(firstTimestamp);
    win32::SteppedClock clock;
    Party bob;
    Tester tester(firstTimestamp, 100, 60);
    tester.channel = bob.AddChannel(bob.Codec("PCMU", 8000));
    bob.Start(tester.channel);

    Samples heard;
    for (int64_t nowMs = kStepMs; nowMs <= std::ssize(keys) * 160 + 200; nowMs += kStepMs) {
      clock.Advance(kStepMs);
      bob.Record({});
      for (const WirePacket& packet : tester.Step(keys, nowMs)) bob.Receive(packet);
      Append(heard, bob.Play());
    }
    EXPECT_EQ(DetectDigits(heard, bob.rateHz), keys);
  }
}

}  // namespace
}  // namespace kavrel::test
