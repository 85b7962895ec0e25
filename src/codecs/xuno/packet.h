// The layout of a packet: the lower band's stream, then chunks that each begin with their own
// length. We write at most one chunk, of one of these kinds:
//
//   upper band:  length | stream | padding, if any | CRC-32 of stream and padding
//   padding:     length | random bytes
//
// Padding inside an upper-band chunk has the form of a padding chunk.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/byte_io.h"

namespace kavrel::xuno {

inline constexpr int kMaxChunkBytes = 255;
inline constexpr int kUpperBandFramingBytes = 5;

/// CRC-32/BZIP2.
uint32_t Crc32(std::span<const uint8_t> bytes);

struct PacketParts {
  std::span<const uint8_t> lowerBand;
  std::span<const uint8_t> upperBand;  ///< Left out if empty or too long for a chunk.

  bool HasUpperBand() const;
  int UnpaddedBytes() const;

  /// Pads to `minBytes` as far as one chunk allows, and returns the length.
  int Write(std::span<uint8_t> packet, int minBytes = 0) const;
};

struct ReceivedChunks {
  bool any = false;

  /// Stream and padding. Empty unless the first chunk's checksum is right.
  std::span<const uint8_t> upperBand;

  /// Nothing unless the bytes are exactly ten chunks or fewer.
  [[nodiscard]] static std::optional<ReceivedChunks> Read(std::span<const uint8_t> bytes);

  /// Whether nothing but padding follows a stream of this length.
  bool UpperBandEndsAfter(int streamBytes) const;
};

}  // namespace kavrel::xuno
