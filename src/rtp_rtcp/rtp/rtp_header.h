// The RTP header on the wire (RFC 3550, 5.1), and the block headers of RED (RFC 2198).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_io.h"
#include "platform/media_records.h"
#include "platform/trace.h"

namespace kavrel {

inline constexpr size_t kRtpFixedHeaderBytes = 12;
inline constexpr size_t kCsrcBytes = 4;

/// The first byte.
inline constexpr uint8_t kRtpVersionMask = 0xC0;
inline constexpr uint8_t kRtpVersion2 = 0x80;
inline constexpr uint8_t kRtpPaddingBit = 0x20;
inline constexpr uint8_t kRtpExtensionBit = 0x10;
inline constexpr uint8_t kRtpCsrcCountMask = 0x0F;

/// The second byte.
inline constexpr uint8_t kRtpMarkerBit = 0x80;
inline constexpr uint8_t kPayloadTypeMask = 0x7F;

/// The full intra-frame request of RFC 2032.
inline constexpr uint8_t kIntraRequestPacketType = 192;

/// A RED block header with this bit has a timestamp offset and a length, and another one follows.
inline constexpr uint8_t kRedFollowBit = 0x80;
inline constexpr int kRedLengthBits = 10;
inline constexpr uint32_t kRedMaxBlockBytes = (1 << kRedLengthBits) - 1;
inline constexpr uint32_t kRedMaxTimestampOffset = 0x3FFF;

/// In the second byte of a telephone event (RFC 2833, 3.5).
inline constexpr uint8_t kEventEndBit = 0x80;

/// Whether a datagram with this second byte is RTCP rather than RTP (RFC 5761, 4).
constexpr bool IsRtcpPacketType(uint8_t secondByte) {
  return secondByte == kIntraRequestPacketType || (secondByte >= 200 && secondByte <= 207);
}

/// Writes the fixed header and the CSRCs, without padding or extension.
void WriteRtpHeader(ByteWriter& writer, const RTPHeader& header);

/// The sequence number of a packet that is known to be RTP.
uint16_t SequenceNumberOf(std::span<const uint8_t> packet);

/// A view of one received datagram. `trace` tells why a header is refused, and must outlive the
/// parser.
class RtpHeaderParser {
 public:
  RtpHeaderParser(std::span<const uint8_t> packet, const Tracer& trace)
      : _packet(packet), _trace(trace) {}

  bool RTCP() const { return _packet.size() > 1 && IsRtcpPacketType(_packet[1]); }

  /// Skips a header extension, and refuses a padding count of 0. Whether the padding fits is left
  /// to the caller.
  [[nodiscard]] bool Parse(RTPHeaderInfo& info) const;

 private:
  std::span<const uint8_t> _packet;
  const Tracer& _trace;
};

/// Whether a packet of `packetBytes` holds the header and the padding that it announces.
constexpr bool PaddingFits(const RTPHeader& header, size_t packetBytes) {
  return size_t{header.headerLength} + header.paddingLength <= packetBytes;
}

/// The bytes between header and padding of a packet whose padding fits.
constexpr std::span<const uint8_t> PayloadOf(const RTPHeader& header,
                                             std::span<const uint8_t> packet) {
  return packet.first(packet.size() - header.paddingLength).subspan(header.headerLength);
}

}  // namespace kavrel
