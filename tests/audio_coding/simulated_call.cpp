/*
 * Plays a call between two audio coding modules in steps of ten simulated milliseconds. Each step
 * feeds the sender as much input as its own clock allows, hands over the packets that have
 * arrived, and plays one block. The encoder's output comes back through SendData, which numbers
 * it, offers it to the drop hook and puts it on the network; SendRaw adds foreign packets to the
 * same numbering. The clocks, counters and recorded output live on between runs, so successive
 * runs continue one call.
 */
#include "audio_coding/simulated_call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace kavrel::test {
namespace {

// Builds a two-block RED payload (RFC 2198): a four-byte header for part 1, the redundant copy, a
// one-byte header for part 0, then the data. Entries 0 and 1 of the fragmentation arrays must both
// be filled in.
Bytes MakeRedPayload(const uint8_t* data, const FragmentationInfo& parts) {
  // The time difference sits above a 10-bit length, so a length over 1023 would corrupt it. A
  // difference of 160 and a length of 160 give 0x0280A0, sent as 02 80 A0.
  const uint32_t fields = parts.fragmentationTimeDiff[1] << 10 | parts.fragmentationLength[1];
  Bytes payload = {static_cast<uint8_t>(0x80 | parts.fragmentationPlType[1]),
                   static_cast<uint8_t>(fields >> 16), static_cast<uint8_t>(fields >> 8),
                   static_cast<uint8_t>(fields), parts.fragmentationPlType[0]};
  // The data must follow the order of the headers. Part 0 has no length field, so it has to come
  // last and take the rest of the payload.
  for (const int part : {1, 0}) {
    const uint8_t* start = data + parts.fragmentationOffset[part];
    payload.insert(payload.end(), start, start + parts.fragmentationLength[part]);
  }
  return payload;
}

// Takes every other sample, counting from the most significant bits.
Bytes ChannelBytes(const Bytes& stereo, std::string_view codec, int channel) {
  Bytes mono(stereo.size() / 2);
  for (size_t i = 0; i < mono.size(); ++i) {
    if (codec == "G722") {
      const int shift = 4 - 4 * channel;
      // Each byte holds a left and a right half. From AB CD, channel 0 gets AC and channel 1 gets
      // BD.
      mono[i] = (stereo[2 * i] >> shift & 15) << 4 | (stereo[2 * i + 1] >> shift & 15);
    } else {
      const size_t width = codec == "L16" ? 2 : 1;
      // Whole samples are skipped, not bytes. For L16, byte 3 of channel 1 comes from (3 / 2 * 2 +
      // 1) * 2 + 1 = 7.
      mono[i] = stereo[(i / width * 2 + channel) * width + i % width];
    }
  }
  return mono;
}

}  // namespace

CodecInst TableCodec(const char* name, int rateHz, int packetSize, int channels) {
  CodecInst codec;
  EXPECT_EQ(AudioCodingModule::Codec(name, codec, rateHz), 0) << name;
  if (packetSize > 0) codec.pacsize = packetSize;
  codec.channels = channels;
  return codec;
}

AudioFrame MakeFrame(SampleView samples, int rateHz, uint32_t timestamp, int channels) {
  AudioFrame frame;
  // The frame wants its length per channel: 960 interleaved stereo samples are passed as 480.
  EXPECT_EQ(frame.UpdateFrame(0, timestamp, samples.data(),
                              static_cast<uint16_t>(samples.size() / channels), rateHz,
                              kNormalSpeech, kVadUnknown, static_cast<uint8_t>(channels)),
            0);
  return frame;
}

RtpPacket MakePacket(int payloadType, uint16_t sequenceNumber, uint32_t timestamp, Bytes payload,
                     int channel) {
  RtpPacket packet{.payload = std::move(payload)};
  packet.info.header.payloadType = static_cast<uint8_t>(payloadType);
  packet.info.header.sequenceNumber = sequenceNumber;
  packet.info.header.timestamp = timestamp;
  packet.info.type.Audio.channel = static_cast<uint8_t>(channel);
  return packet;
}

int32_t Deliver(AudioCodingModule& module, const RtpPacket& packet) {
  return module.IncomingPacket(packet.payload.data(), static_cast<int32_t>(packet.payload.size()),
                               packet.info);
}

SimulatedCall::SimulatedCall(const CodecInst& codec, NetworkConditions conditions, uint64_t seed)
    : network(conditions, seed) {
  EXPECT_EQ(sender->RegisterTransportCallback(this), 0);
  EXPECT_EQ(receiver->RegisterReceiveCodec(TableCodec("red")), 0);
  EXPECT_EQ(receiver->RegisterReceiveCodec(TableCodec("telephone-event")), 0);
  UseCodec(codec);
}

void SimulatedCall::UseCodec(const CodecInst& codec) {
  _codec = codec;
  EXPECT_EQ(sender->RegisterSendCodec(codec), 0);
  EXPECT_EQ(receiver->RegisterReceiveCodec(codec), 0);
}

void SimulatedCall::Run(SampleView input) {
  const size_t blockSize = _codec.plfreq / 100 * _codec.channels;
  while (input.size() >= blockSize) {
    _nowMs += 10;
    // The sender's clock may differ from the receiver's, so one step can send no block, one or
    // several, while exactly one is played. The size is tested again because this loop consumes
    // the input.
    while (_sentMs + 10 <= network.SenderTimeMs(_nowMs) && input.size() >= blockSize) {
      const auto frame =
          MakeFrame(input.first(blockSize), _codec.plfreq, inputTimestamp, _codec.channels);
      ASSERT_EQ(sender->Add10MsData(frame), 0);
      ASSERT_GE(sender->Process(), 0);
      input = input.subspan(blockSize);
      // Timestamps count samples per channel, so stereo advances them no faster than mono.
      inputTimestamp += _codec.plfreq / 100;
      _sentMs += 10;
    }
    for (const RtpPacket& packet : network.Receive(_nowMs)) Receive(packet);
    PlayBlock();
  }
}

int32_t SimulatedCall::SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp,
                                const uint8_t* payloadData, uint16_t payloadSize,
                                const FragmentationInfo* fragmentation) {
  if (frameType == kFrameEmpty) return 0;
  // The number is used up before the drop hook decides, so a dropped packet leaves a gap that the
  // receiver can see.
  RtpPacket packet = MakePacket(payloadType, sequenceNumber++, timeStamp,
                                fragmentation ? MakeRedPayload(payloadData, *fragmentation)
                                              : Bytes(payloadData, payloadData + payloadSize));
  packet.info.header.ssrc = ssrc;
  packet.info.type.Audio.isCNG = frameType == kAudioFrameComfortNoise;
  // A hook may call SendRaw, which goes straight to the network and so cannot call the hook again.
  if (!drop || !drop(packet)) network.Send(_nowMs, std::move(packet));
  return 0;
}

void SimulatedCall::SendRaw(int payloadType, uint32_t timestamp, Bytes payload) {
  RtpPacket packet = MakePacket(payloadType, sequenceNumber++, timestamp, std::move(payload));
  packet.info.header.ssrc = ssrc;
  network.Send(_nowMs, std::move(packet));
}

void SimulatedCall::Receive(const RtpPacket& packet) {
  // Only the stereo codec's own payloads are split; others, such as RED or telephone events, go in
  // whole.
  if (_codec.channels == 1 || packet.info.header.payloadType != _codec.pltype) {
    EXPECT_EQ(Deliver(*receiver, packet), 0);
    return;
  }
  for (const int channel : {0, 1}) {
    RtpPacket half{packet.info, ChannelBytes(packet.payload, _codec.plname, channel)};
    // The module is given channels as 1 and 2. Both halves keep the same sequence number and
    // timestamp.
    half.info.type.Audio.channel = static_cast<uint8_t>(channel + 1);
    EXPECT_EQ(Deliver(*receiver, half), 0);
  }
}

void SimulatedCall::PlayBlock() {
  AudioFrame frame;
  ASSERT_EQ(receiver->PlayoutData10Ms(_codec.plfreq, frame), 0);
  ASSERT_EQ(frame._payloadDataLengthInSamples, _codec.plfreq / 100);
  for (const int16_t sample : frame.Samples()) {
    // Until the first packet the receiver does not know that the call is in stereo.
    output.insert(output.end(), frame._audioChannel < _codec.channels ? 2 : 1, sample);
  }

  uint32_t timestamp = 0;
  uint16_t delayMs = 0;
  // Before the first packet these fail, and the zeros stand.
  static_cast<void>(receiver->PlayoutTimestamp(timestamp));
  static_cast<void>(receiver->Delay(delayMs));
  blocks.push_back({frame._speechType, frame._vadActivity, timestamp, delayMs});
}

// There is one entry per 10 ms played, so block 600 is six seconds into the call. A start beyond
// the last entry is not allowed.
int SimulatedCall::Count(SpeechType type, size_t fromBlock) const {
  return static_cast<int>(
      std::ranges::count(std::span(blocks).subspan(fromBlock), type, &Block::type));
}

// At least one block must remain from the start given, as an empty range has no maximum.
int SimulatedCall::MaxDelayMs(size_t fromBlock) const {
  return std::ranges::max(std::span(blocks).subspan(fromBlock), {}, &Block::delayMs).delayMs;
}

NetworkStatistics SimulatedCall::Network() const {
  NetworkStatistics statistics;
  EXPECT_EQ(receiver->NetworkStatistics(statistics), 0);
  return statistics;
}

JitterStatistics SimulatedCall::Jitter() const {
  JitterStatistics statistics;
  EXPECT_EQ(receiver->JitterStatistics(statistics), 0);
  return statistics;
}

}  // namespace kavrel::test
