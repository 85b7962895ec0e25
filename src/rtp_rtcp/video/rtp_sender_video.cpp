#include "rtp_rtcp/video/rtp_sender_video.h"

#include <algorithm>
#include <array>

#include "rtp_rtcp/rtp/rtp_header.h"
#include "rtp_rtcp/rtp/rtp_utility.h"
#include "rtp_rtcp/video/h263_packetizers.h"
#include "rtp_rtcp/video/plain_packetizers.h"
#include "rtp_rtcp/video/vp8_packetizer.h"

namespace kavrel {
namespace {

constexpr size_t kRedHeaderBytes = 1;

// An FEC packet carries the CSRCs twice: in its own header, and among the bytes that it protects.
size_t FecOverheadBytes(bool fecOn, size_t headerLength) {
  if (!fecOn) return 0;
  return kRedHeaderBytes + ForwardErrorCorrection::PacketOverhead() +
         (headerLength - kRtpFixedHeaderBytes);
}

PacketizedFrame Packetize(RtpVideoType type, const OutgoingFrame& frame, size_t room) {
  switch (type) {
    case RtpVideoType::kGeneric: return PacketizeGeneric(frame.payload, room);
    case RtpVideoType::kH263: return PacketizeH263(frame.payload, room);
    case RtpVideoType::kH263Plus: return PacketizeH263Plus(frame.payload, room);
    case RtpVideoType::kMpeg4: return PacketizeMpeg4(frame.payload, room);
    case RtpVideoType::kVp8:
      return Vp8Packetizer::Packetize(frame.payload, room, frame.fragmentation,
                                      frame.videoHeader ? &frame.videoHeader->VP8 : nullptr,
                                      Vp8PacketMode::kAggregate);
    default: return std::nullopt;
  }
}

// Of one of our own packets, which have neither extension nor padding.
size_t HeaderLengthOf(std::span<const uint8_t> packet) {
  return kRtpFixedHeaderBytes + kCsrcBytes * (packet[0] & kRtpCsrcCountMask);
}

// A RED packet with one block, under a copy of the header of `model`.
Packet RedPacket(std::span<const uint8_t> model, uint8_t markerAndType, uint16_t sequenceNumber,
                 uint8_t blockType, std::span<const uint8_t> block) {
  const std::span<const uint8_t> header = model.first(HeaderLengthOf(model));
  Packet packet(header.size() + kRedHeaderBytes + block.size());
  ByteWriter writer(packet);
  writer.U8(header[0]);
  writer.U8(markerAndType);
  writer.U16(sequenceNumber);
  writer.Bytes(header.subspan(writer.Position()));
  writer.U8(blockType & kPayloadTypeMask);
  writer.Bytes(block);
  return packet;
}

}  // namespace

void RTPSenderVideo::ChangeUniqueId(int32_t id) {
  _trace.SetId(id);
  _fec.ChangeUniqueId(id);
}

RTPSenderVideo::Settings RTPSenderVideo::CurrentSettings() const {
  ScopedLock lock(*_videoLock);
  return _settings;
}

void RTPSenderVideo::SetCodec(RtpVideoType videoType, uint32_t maxBitrate) {
  ScopedLock lock(*_videoLock);
  _settings.videoType = videoType;
  _settings.maxBitrate = maxBitrate;
}

void RTPSenderVideo::SetGenericFECStatus(const GenericFecStatus& status) {
  ScopedLock lock(*_videoLock);
  _settings.fec = status;
  _settings.keyProtection = {};
  _settings.deltaProtection = {};
}

void RTPSenderVideo::SetFECCodeRate(uint8_t keyCodeRate, uint8_t deltaCodeRate) {
  ScopedLock lock(*_videoLock);
  _settings.keyProtection.codeRate = keyCodeRate;
  _settings.deltaProtection.codeRate = deltaCodeRate;
}

void RTPSenderVideo::SetFECUepProtection(bool keyUseUep, bool deltaUseUep) {
  ScopedLock lock(*_videoLock);
  _settings.keyProtection.unequal = keyUseUep;
  _settings.deltaProtection.unequal = deltaUseUep;
}

uint16_t RTPSenderVideo::FecOverhead() const {
  return static_cast<uint16_t>(FecOverheadBytes(GenericFECStatus().on, _core.HeaderLength()));
}

int32_t RTPSenderVideo::SendVideoFrame(const OutgoingFrame& frame) {
  const Settings settings = CurrentSettings();
  const size_t headerLength = _core.HeaderLength();
  const size_t reserved = headerLength + FecOverheadBytes(settings.fec.on, headerLength);
  const size_t limit = _core.MaxPayloadLength();
  if (frame.payload.empty() || reserved >= limit) return -1;
  const PacketizedFrame payloads = Packetize(settings.videoType, frame, limit - reserved);
  if (!payloads) return -1;

  std::vector<Packet> packets;
  size_t importantPackets = 0;
  for (const VideoPayload& payload : *payloads) {
    packets.push_back(BuildPacket(frame, payload, &payload == &payloads->back()));
    // The room was worked out for the CSRCs as they were.
    if (HeaderLengthOf(packets.back()) != headerLength) return -1;
    if (payload.important) ++importantPackets;
  }

  if (settings.fec.on) {
    const bool key = frame.type == kVideoFrameKey;
    SendProtected(packets, settings.fec, key ? settings.keyProtection : settings.deltaProtection,
                  importantPackets);
  } else {
    for (const Packet& packet : packets) TransmitVideoPacket(packet);
  }
  return 0;
}

Packet RTPSenderVideo::BuildPacket(const OutgoingFrame& frame, const VideoPayload& payload,
                                   bool last) {
  PacketBuffer buffer;
  ByteWriter writer(buffer);
  _core.WriteHeader(writer, frame.payloadType, last, frame.captureTimestamp);
  writer.Bytes(payload.Header());
  writer.Bytes(payload.data);
  return {buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(writer.Position())};
}

void RTPSenderVideo::SendProtected(std::span<const Packet> packets, const GenericFecStatus& status,
                                   FecProtection protection, size_t importantPackets) {
  const uint8_t redType = status.redPayloadType & kPayloadTypeMask;
  for (const Packet& packet : packets) {
    TransmitVideoPacket(RedPacket(packet, (packet[1] & kRtpMarkerBit) | redType,
                                  SequenceNumberOf(packet), packet[1],
                                  std::span(packet).subspan(HeaderLengthOf(packet))));
  }

  const size_t protectedCount = std::min(packets.size(), kMaxProtectedPackets);
  std::vector<Packet> fecPackets;
  // A frame that cannot be protected goes out without FEC.
  static_cast<void>(_fec.GenerateFEC(
      packets.first(protectedCount), protection,
      static_cast<int32_t>(std::min(importantPackets, protectedCount)), fecPackets));
  for (const Packet& fec : fecPackets) {
    TransmitVideoPacket(
        RedPacket(packets.back(), redType, _core.NextSequenceNumber(), status.fecPayloadType, fec));
  }
}

void RTPSenderVideo::TransmitVideoPacket(std::span<const uint8_t> packet) {
  if (_core.TransmitPacket(packet, HeaderLengthOf(packet)) == 0) return;
  if (VideoCodecType() == RtpVideoType::kVp8) {
    _trace.Error("RTPSenderVideo::SendVP8 failed to send packet number %d",
                 SequenceNumberOf(packet));
  }
}

// RFC 2032, 5.2.1: an RTCP packet that travels on the RTP path.
int32_t RTPSenderVideo::SendIntraRequestPacket() {
  std::array<uint8_t, 8> packet{};
  ByteWriter writer(packet);
  writer.U8(kRtpVersion2);
  writer.U8(kIntraRequestPacketType);
  writer.U16(1);  // words that follow
  writer.U32(_core.SSRC());
  return _core.TransmitPacket(packet, packet.size());
}

}  // namespace kavrel
