/*
 * Computes the XOR parity of RTP packets and reads and writes the FEC packet that carries it. Add
 * serves both directions: the sender folds in the protected packets, the receiver those it holds,
 * so that the missing one remains. Parse and Serialize mirror each other field by field and must
 * change together.
 */
#include "rtp_rtcp/fec/fec_format.h"

#include "platform/byte_io.h"
#include "rtp_rtcp/rtp/rtp_header.h"

namespace kavrel {
namespace {

// The flags E and L stand where an RTP packet has its version.
constexpr uint16_t kLongMaskBit = 0x4000;
constexpr uint16_t kRecoveredBitsMask = 0x3FFF;
constexpr size_t kShortMaskPackets = 16;

}  // namespace

void Parity::Add(std::span<const uint8_t> packet) {
  ByteReader reader(packet);
  flagsAndType ^= reader.U16();
  reader.Skip(2);  // sequence number
  timestamp ^= reader.U32();
  reader.Skip(4);  // SSRC

  const std::span<const uint8_t> rest = reader.Rest();
  length ^= static_cast<uint16_t>(rest.size());
  // A shorter packet counts as if padded with zeros; the XORed length tells later how much of the
  // body is real.
  if (body.size() < rest.size()) body.resize(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) body[i] ^= rest[i];
}

std::optional<FecPacket> FecPacket::Parse(std::span<const uint8_t> data) {
  ByteReader reader(data);
  FecPacket packet;
  packet.parity.flagsAndType = reader.U16();
  packet.sequenceNumberBase = reader.U16();
  packet.parity.timestamp = reader.U32();
  packet.parity.length = reader.U16();
  const uint16_t protectionLength = reader.U16();
  // The first 16 mask bits land in bits 47 to 32, where MaskBit puts indexes 0 to 15.
  packet.mask = PacketMask{reader.U16()} << 32;
  if (packet.parity.flagsAndType & kLongMaskBit) packet.mask |= reader.U32();
  const std::span<const uint8_t> body = reader.Take(protectionLength);
  if (!reader.Ok()) return std::nullopt;
  packet.parity.body.assign(body.begin(), body.end());
  return packet;
}

Packet FecPacket::Serialize(size_t mediaPacketCount) const {
  const bool longMask = mediaPacketCount > kShortMaskPackets;
  Packet data(kMaxFecHeaderBytes + parity.body.size());
  ByteWriter writer(data);
  writer.U16((parity.flagsAndType & kRecoveredBitsMask) | (longMask ? kLongMaskBit : 0));
  writer.U16(sequenceNumberBase);
  writer.U32(parity.timestamp);
  writer.U16(parity.length);
  writer.U16(static_cast<uint32_t>(parity.body.size()));
  writer.U16(static_cast<uint32_t>(mask >> 32));
  if (longMask) writer.U32(static_cast<uint32_t>(mask));
  writer.Bytes(parity.body);
  // With the short mask the header takes 14 bytes, not 18, so 4 spare bytes at the end are cut
  // off.
  data.resize(writer.Position());
  return data;
}

}  // namespace kavrel
