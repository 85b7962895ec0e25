// One packet's share of a video frame, as a packetiser cuts it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavrel {

struct VideoPayload {
  std::span<const uint8_t> Header() const { return std::span(header).first(headerBytes); }

  std::array<uint8_t, 8> header{};  ///< The payload format's own.
  size_t headerBytes = 0;
  std::span<const uint8_t> data;  ///< Points into the frame.
  bool important = false;         ///< The rest of the frame is useless without it.
};

/// A whole frame, or nothing when it cannot be cut to fit. Every packetiser takes the `room` of one
/// packet in bytes, its own header included.
using PacketizedFrame = std::optional<std::vector<VideoPayload>>;

}  // namespace kavrel
