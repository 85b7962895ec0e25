/*
 * Writes and reads the RTP header with its contributing sources. Parse goes through the datagram
 * from front to back, so that the reader's position after the last optional part is the header
 * length. The padding count comes from the datagram's last byte. Each refusal is traced, and the
 * caller's info is written only once all checks have passed.
 */
#include "rtp_rtcp/rtp/rtp_header.h"

#include <limits>

namespace kavrel {

void WriteRtpHeader(ByteWriter& writer, const RTPHeader& header) {
  // The count shares its byte with the version and the flags, so it must not exceed 15. Two CSRCs
  // give 0x82.
  writer.U8(kRtpVersion2 | header.numCSRCs);
  // The payload type must stay below 128, or it would set the marker bit. Type 96 with the marker
  // gives 0xE0.
  writer.U8((header.markerBit ? kRtpMarkerBit : 0) | header.payloadType);
  writer.U16(header.sequenceNumber);
  writer.U32(header.timestamp);
  writer.U32(header.ssrc);
  for (const uint32_t csrc : std::span(header.arrOfCSRCs).first(header.numCSRCs)) writer.U32(csrc);
}

uint16_t SequenceNumberOf(std::span<const uint8_t> packet) {
  ByteReader reader(packet);
  reader.Skip(2);
  return reader.U16();
}

bool RtpHeaderParser::Parse(RTPHeaderInfo& info) const {
  ByteReader reader(_packet);
  const uint8_t flags = reader.U8();
  if (_packet.size() < kRtpFixedHeaderBytes) {
    _trace.Debug("RTP header: a datagram of %zu bytes, too short for a header", _packet.size());
    return false;
  }
  if ((flags & kRtpVersionMask) != kRtpVersion2) {
    _trace.Debug("RTP header: a header of version %d, not 2", flags >> 6);
    return false;
  }

  RTPHeader header;
  const uint8_t markerAndType = reader.U8();
  header.markerBit = (markerAndType & kRtpMarkerBit) != 0;
  header.payloadType = markerAndType & kPayloadTypeMask;
  header.sequenceNumber = reader.U16();
  header.timestamp = reader.U32();
  header.ssrc = reader.U32();
  header.numCSRCs = flags & kRtpCsrcCountMask;
  for (uint32_t& csrc : std::span(header.arrOfCSRCs).first(header.numCSRCs)) csrc = reader.U32();
  // One check after the loop covers all the reads before it. A count of 15 needs 12 + 60 = 72
  // bytes.
  if (!reader.Ok()) {
    _trace.Debug("RTP header: %u CSRCs in a datagram of %zu bytes", header.numCSRCs,
                 _packet.size());
    return false;
  }
  if (flags & kRtpExtensionBit) {
    reader.Skip(2);  // defined by the profile
    const uint16_t words = reader.U16();
    if (!reader.Ok()) {
      _trace.Debug("RTP header: no room for an extension in a datagram of %zu bytes",
                   _packet.size());
      return false;
    }
    // The length counts words of four bytes and leaves out the extension's own first four, so 0 is
    // valid.
    if (!reader.Skip(size_t{4} * words)) {
      _trace.Debug("RTP header: an extension of %u words runs past a datagram of %zu bytes", words,
                   _packet.size());
      return false;
    }
  }
  // An extension can announce up to 65535 words, or 262140 bytes, more than the 16-bit header
  // length can hold.
  if (reader.Position() > std::numeric_limits<uint16_t>::max()) {
    _trace.Debug("RTP header: a header of %zu bytes", reader.Position());
    return false;
  }
  // Two CSRCs and an extension of one word give 12 + 8 + 4 + 4 = 28.
  header.headerLength = static_cast<uint16_t>(reader.Position());
  header.paddingLength = (flags & kRtpPaddingBit) ? _packet.back() : 0;
  // The count includes its own byte (RFC 3550, 5.1). Whether the padding fits is the caller's.
  if ((flags & kRtpPaddingBit) && header.paddingLength == 0) {
    _trace.Debug("RTP header: a padding count of 0, which leaves out its own byte");
    return false;
  }

  info.header = header;
  info.type.Audio.numEnergy = header.numCSRCs;
  return true;
}

}  // namespace kavrel
