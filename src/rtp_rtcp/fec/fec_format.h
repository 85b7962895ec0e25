// The ULPFEC packet (RFC 5109, 7) with one protection level, and the parity that it carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavrel {

/// A whole RTP packet, or the FEC data that follows a RED header.
using Packet = std::vector<uint8_t>;

inline constexpr size_t kMaxProtectedPackets = 48;

/// The FEC header and a level header with the long mask.
inline constexpr size_t kMaxFecHeaderBytes = 18;

/// Which packets are protected: bit 47 stands for the base sequence number, bit 46 for the next.
using PacketMask = uint64_t;

constexpr PacketMask MaskBit(size_t index) {
  return PacketMask{1} << (kMaxProtectedPackets - 1 - index);
}

/// The XOR of some RTP packets, without their sequence numbers and SSRCs. Adding all but one of
/// them again leaves that one.
struct Parity {
  /// `packet` has at least the fixed RTP header.
  void Add(std::span<const uint8_t> packet);

  uint16_t flagsAndType = 0;  ///< The first two bytes.
  uint32_t timestamp = 0;
  uint16_t length = 0;        ///< Of what follows the fixed header.
  std::vector<uint8_t> body;  ///< As long as the longest.
};

struct FecPacket {
  /// Nothing when the data is shorter than its header and protection length.
  static std::optional<FecPacket> Parse(std::span<const uint8_t> data);

  /// The mask takes 2 bytes for a frame of up to 16 packets, else 6.
  Packet Serialize(size_t mediaPacketCount) const;

  uint16_t sequenceNumberBase = 0;
  PacketMask mask = 0;
  Parity parity;
};

}  // namespace kavrel
