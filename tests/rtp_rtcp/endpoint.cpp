#include "endpoint.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "rtp_rtcp/rtp/rtp_header.h"

namespace kavrel::test {
namespace {

struct Codec {
  const char* name;
  int8_t type;
  uint32_t frequency = 90000;
};

const std::vector<Codec> kAudioCodecs = {{"PCMU", kPcmu, 8000},
                                         {"PCMA", kPcma, 8000},
                                         {"G722", kG722, 16000},
                                         {"L16", kL16, 16000},
                                         {"CN", kCn, 8000},
                                         {"CN", kCn16k, 16000},
                                         {"telephone-event", kEvent, 8000}};

const std::vector<Codec> kVideoCodecs = {
    {"H263", kH263}, {"VP8", kVp8}, {"H263-1998", kH263Plus}, {"MP4V-ES", kMpeg4}, {"I420", kI420}};

}  // namespace

Bytes Hex(std::string_view digits) {
  std::string packed(digits);
  std::erase(packed, ' ');
  Bytes bytes;
  for (size_t i = 0; i < packed.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(packed.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Tail(const Bytes& bytes, size_t from) {
  return {bytes.begin() + static_cast<ptrdiff_t>(std::min(from, bytes.size())), bytes.end()};
}

Bytes Word(uint32_t value) {
  Bytes word(4);
  ByteWriter(word).U32(value);
  return word;
}

Bytes RtpPacket(int8_t payloadType, uint16_t sequenceNumber, uint32_t timestamp,
                const Bytes& payload, uint32_t ssrc) {
  return Join({Word(0x80000000 | payloadType << 16 | sequenceNumber), Word(timestamp), Word(ssrc),
               payload});
}

RTPHeader HeaderOf(const Bytes& packet) {
  RTPHeaderInfo info;
  const Tracer trace(kTraceRtpRtcp);
  EXPECT_TRUE(RtpHeaderParser(packet, trace).Parse(info));
  return info.header;
}

Endpoint::Endpoint(Medium medium, uint32_t ssrc)
    : _module(CreateRtpRtcp(1, medium == Medium::kAudio)) {
  EXPECT_EQ(_module->InitReceiver(), 0);
  EXPECT_EQ(_module->InitSender(), 0);
  if (ssrc != 0) {
    EXPECT_EQ(_module->SetSSRC(ssrc), 0);
  }
  EXPECT_EQ(_module->SetStartTimestamp(0), 0);
  Connect();
  EXPECT_EQ(_module->RegisterIncomingDataCallback(this), 0);
  EXPECT_EQ(_module->RegisterIncomingRTPCallback(this), 0);
  EXPECT_EQ(_module->RegisterIncomingRTCPCallback(this), 0);
  EXPECT_EQ(_module->RegisterIncomingVideoCallback(this), 0);
  // A video module has no telephone events and refuses the callback.
  if (medium == Medium::kAudio) {
    EXPECT_EQ(_module->RegisterAudioCallback(this), 0);
  }
  for (const Codec& codec : medium == Medium::kAudio ? kAudioCodecs : kVideoCodecs) {
    EXPECT_EQ(_module->RegisterSendPayload(codec.name, codec.type, codec.frequency, 1, 0), 0);
    EXPECT_EQ(_module->RegisterReceivePayload(codec.name, codec.type, codec.frequency, 1, 0), 0);
  }
  EXPECT_EQ(_module->RegisterReceivePayload("red", kRed, 8000, 1, 0), 0);
  if (medium == Medium::kVideo) {
    EXPECT_EQ(_module->RegisterReceivePayload("ULPFEC", kFec, 90000, 1, 0), 0);
  }
}

void Endpoint::Connect() { EXPECT_EQ(_module->RegisterSendTransport(this), 0); }

int32_t Endpoint::Send(int8_t payloadType, uint32_t timestamp, const Bytes& payload,
                       FrameType type) {
  return _module->SendOutgoingData(type, payloadType, timestamp, payload.data(),
                                   static_cast<uint32_t>(payload.size()), nullptr, nullptr);
}

int32_t Endpoint::SendRed(int8_t codecType, uint32_t timestamp, const Bytes& primary,
                          const Bytes& previous) {
  constexpr uint32_t kSecondOffset = 7680;
  Bytes buffer = primary;
  buffer.resize(kSecondOffset);
  buffer = Join({buffer, previous});
  const auto type = static_cast<uint8_t>(codecType);
  const FragmentationInfo fragments{
      2,
      {0, kSecondOffset},
      {static_cast<uint32_t>(primary.size()), static_cast<uint32_t>(previous.size())},
      {0, 0},
      {type, type}};
  EXPECT_EQ(_module->SetSendREDPayloadType(kRed), 0);
  return _module->SendOutgoingData(kAudioFrameSpeech, kRed, timestamp, buffer.data(),
                                   static_cast<uint32_t>(primary.size() + previous.size()),
                                   &fragments, nullptr);
}

int32_t Endpoint::Receive(const Bytes& packet) {
  return _module->IncomingPacket(packet.data(), static_cast<uint16_t>(packet.size()));
}

void Endpoint::Receive(const Packets& packets) {
  for (const Bytes& packet : packets) EXPECT_EQ(Receive(packet), 0);
}

Bytes Endpoint::DeliveredBytes() const {
  Bytes all;
  for (const Delivery& part : delivered)
    all.insert(all.end(), part.payload.begin(), part.payload.end());
  return all;
}

void Endpoint::Note(std::string event, std::initializer_list<int64_t> numbers) {
  if (!recording) return;
  for (const int64_t number : numbers) event += " " + std::to_string(number);
  events.push_back(std::move(event));
}

int Endpoint::Record(Packets& packets, const void* data, int len) const {
  if (transportFails) return -1;
  const std::span<const uint8_t> bytes = AsBytes(data, len);
  if (recording) packets.emplace_back(bytes.begin(), bytes.end());
  return len;
}

int32_t Endpoint::OnReceivedPayloadData(const uint8_t* data, uint16_t size,
                                        const RTPHeaderInfo* info) {
  if (recording) delivered.push_back({Bytes(data, data + size), *info});
  return 0;
}

int32_t Endpoint::OnInitializeDecoder(int32_t, int8_t type, const char* name, int frequency,
                                      uint8_t, uint32_t) {
  Note(name, {type, frequency});
  return decoderFails ? -1 : 0;
}

void Endpoint::OnApplicationDataReceived(int32_t, uint8_t subType, uint32_t name, uint16_t length,
                                         const uint8_t* data) {
  Note("app", {subType, name, length});
  appData.assign(data, data + length);
}

void Endpoint::OnXRVoIPMetricReceived(int32_t, const RTCPVoIPMetric* metric, const uint8_t* bytes) {
  voipMetric = *metric;
  voipMetricBytes.assign(bytes, bytes + kVoipMetricBytes);
}

void Endpoint::OnSendReportReceived(int32_t, uint32_t) {
  if (recording) reports.emplace_back("sr");
}

void Endpoint::OnReceiveReportReceived(int32_t, uint32_t) {
  if (recording) reports.emplace_back("rr");
}

void Endpoint::OnNetworkChanged(int32_t, uint32_t minBps, uint32_t maxBps, uint8_t, uint16_t,
                                uint16_t, uint16_t) {
  if (recording) networkBitrateBps = minBps;
  Note("network", {minBps, maxBps});
}

}  // namespace kavrel::test
