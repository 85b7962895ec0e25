#include "looped_engine.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "support/wait.h"

namespace kavrel::test {
namespace {

void AppendBigEndian(Bytes& bytes, uint32_t value, int size) {
  while (size-- > 0) bytes.push_back(static_cast<uint8_t>(value >> (8 * size)));
}

}  // namespace

bool TracedAs(const TraceCapture& trace, std::string_view levelTag, std::string_view message) {
  return WaitUntil([&] {
    return std::ranges::any_of(trace.Lines(), [&](const std::string& line) {
      return line.starts_with(levelTag) && line.ends_with(message);
    });
  });
}

uint32_t RtpPacket::Timestamp() const {
  return uint32_t{bytes[4]} << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7];
}

Bytes MakeRtp(uint8_t payloadType, uint16_t sequenceNumber, uint32_t timestamp,
              const std::vector<uint32_t>& csrcs) {
  Bytes packet = {static_cast<uint8_t>(0x80 | csrcs.size()), payloadType};
  AppendBigEndian(packet, sequenceNumber, 2);
  AppendBigEndian(packet, timestamp, 4);
  AppendBigEndian(packet, 0x12345678, 4);
  for (const uint32_t csrc : csrcs) AppendBigEndian(packet, csrc, 4);
  packet.resize(packet.size() + 160, 0xFF);
  return packet;
}

std::vector<RtpPacket> CollectingTransport::Take() {
  const std::lock_guard lock(_mutex);
  return std::exchange(_packets, {});
}

int CollectingTransport::SendPacket(int channel, const void* data, int len) {
  const auto* const bytes = static_cast<const uint8_t*>(data);
  const std::lock_guard lock(_mutex);
  _packets.push_back({channel, Bytes(bytes, bytes + len)});
  return len;
}

void LoopedEngineTest::SetUp() {
  ASSERT_EQ(base.RegisterAudioDeviceModule(*dummyDevice), 0);
  ASSERT_EQ(media.SetExternalRecordingStatus(true), 0);
  ASSERT_EQ(media.SetExternalPlayoutStatus(true), 0);
  ASSERT_EQ(base.Init(), 0);
  ASSERT_EQ(processing.SetAgcStatus(false), 0);
}

int LoopedEngineTest::AddChannel(std::string_view codecName, int frequencyHz) {
  const int channel = base.CreateChannel();
  EXPECT_EQ(network.SetExternalTransport(channel, transport), 0);
  EXPECT_EQ(codec.SetSendCodec(channel, Codec(codecName, frequencyHz)), 0);
  return channel;
}

int LoopedEngineTest::StartCall(std::string_view codecName, int frequencyHz) {
  const int channel = AddChannel(codecName, frequencyHz);
  Start(channel);
  return channel;
}

Samples LoopedEngineTest::Talk(SampleView microphone) {
  Samples played(microphone.size());
  for (size_t at = 0; at + kBlock <= microphone.size(); at += kBlock) {
    // Without a sending channel the block is refused, which leaves the playout side to run alone.
    static_cast<void>(media.ExternalRecordingInsertData(&microphone[at], kBlock, kRateHz, 0));
    for (RtpPacket& packet : transport.Take()) {
      sent.push_back(packet);
      packet.bytes[11] ^= 1;  // A channel that hears its own SSRC would draw another.
      if (looped) Inject(packet.channel, packet.bytes);
    }
    int length = 0;
    EXPECT_EQ(media.ExternalPlayoutGetData(&played[at], kRateHz, 0, length), 0);
    EXPECT_EQ(length, int{kBlock});
  }
  return played;
}

std::vector<RtpPacket> LoopedEngineTest::SentOn(int channel) const {
  std::vector<RtpPacket> packets;
  std::ranges::copy_if(sent, std::back_inserter(packets),
                       [&](const RtpPacket& packet) { return packet.channel == channel; });
  return packets;
}

int LoopedEngineTest::Inject(int channel, const Bytes& packet) {
  return network.ReceivedRTPPacket(channel, packet.data(), static_cast<unsigned>(packet.size()));
}

}  // namespace kavrel::test
