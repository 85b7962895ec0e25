/*
 * Splits a RED packet into its media block and FEC data and feeds both to the decoder in _fec.
 * AddReceivedFECPacket checks the block headers and sizes before it hands anything on, so a
 * rejected packet leaves the frame as it was. ProcessReceivedFEC then decodes and, if it can or
 * must, releases the frame. The newest FEC sequence number is kept across frames, since it tells
 * where the next one starts while no FEC packet of it has arrived.
 */
#include "rtp_rtcp/fec/fec_receiver.h"

#include <cstdlib>

#include "rtp_rtcp/rtp/rtp_header.h"
#include "rtp_rtcp/rtp_rtcp_types.h"

namespace kavrel {

int32_t FecReceiver::AddReceivedFECPacket(const RTPHeader& header, std::span<const uint8_t> packet,
                                          bool& isFEC) {
  ByteReader reader(PayloadOf(header, packet));
  const uint8_t first = reader.U8();
  const uint8_t blockType = first & kPayloadTypeMask;
  isFEC = blockType == _fecPayloadType;

  std::span<const uint8_t> media;
  std::span<const uint8_t> fec;
  if (first & kRedFollowBit) {
    // A media block of this frame, with FEC data behind it.
    const uint32_t offsetAndLength = reader.U24();
    const bool thirdBlock = (reader.U8() & kRedFollowBit) != 0;
    // The offset sits above the length, so once it is known to be 0 the 24-bit value is the length
    // itself.
    if (offsetAndLength >> kRedLengthBits != 0) {
      _trace.Debug("RED: a media block with a timestamp offset of %u",
                   offsetAndLength >> kRedLengthBits);
      return -1;
    }
    if (thirdBlock) {
      _trace.Debug("RED: more than two blocks");
      return -1;
    }
    media = reader.Take(offsetAndLength);
    fec = reader.Rest();
  } else {
    (isFEC ? fec : media) = reader.Rest();
  }
  if (!reader.Ok()) {
    _trace.Debug("RED: blocks that run past a payload of %zu bytes",
                 PayloadOf(header, packet).size());
    return -1;
  }
  if (header.headerLength + media.size() > kMaxPacketBytes || fec.size() > kMaxPacketBytes) {
    _trace.Debug("RED: a media block of %zu bytes or FEC of %zu, larger than a packet",
                 media.size(), fec.size());
    return -1;
  }

  if (!isFEC) AddMedia(header, packet, blockType, media);
  if (isFEC || !fec.empty()) {
    NoteFecSequenceNumber(header.sequenceNumber);
    _fec.AddFecPacket(fec, header.sequenceNumber, header.ssrc);
  }
  return 0;
}

// Restores the packet as it was before it was wrapped in RED.
void FecReceiver::AddMedia(const RTPHeader& header, std::span<const uint8_t> packet,
                           uint8_t payloadType, std::span<const uint8_t> block) {
  Packet media(header.headerLength + block.size());
  ByteWriter writer(media);
  writer.U8(packet[0] & ~kRtpPaddingBit);
  // The marker stays, as the decoder finds the end of the frame by it; the block's type replaces
  // that of RED.
  writer.U8((packet[1] & kRtpMarkerBit) | payloadType);
  writer.Bytes(packet.first(header.headerLength).subspan(writer.Position()));
  writer.Bytes(block);
  _fec.AddMediaPacket(std::move(media));
}

void FecReceiver::AddReceivedFECInfo(const RTPHeader& header, std::span<const uint8_t> packet,
                                     bool& isFEC) {
  isFEC = (ByteReader(PayloadOf(header, packet)).U8() & kPayloadTypeMask) == _fecPayloadType;
  if (isFEC) NoteFecSequenceNumber(header.sequenceNumber);
}

void FecReceiver::NoteFecSequenceNumber(uint16_t sequenceNumber) {
  // A jump of more than 65280 counts as a wrap: after 65535, number 2 is newer (65533 apart),
  // while after 3 a late 65534 is not.
  const bool wrapped = std::abs(sequenceNumber - _lastFecSeqNum) > 0xFF00;
  if ((sequenceNumber > _lastFecSeqNum) != wrapped) _lastFecSeqNum = sequenceNumber;
}

bool FecReceiver::ProcessReceivedFEC(bool forceFrameDecode, std::vector<Packet>& released) {
  // DecodeFEC stands first so that recovery is tried even when the release is forced.
  const bool complete = _fec.DecodeFEC(_lastFecSeqNum) || forceFrameDecode;
  if (complete) _fec.ReleaseFrame(released);
  return complete;
}

}  // namespace kavrel
