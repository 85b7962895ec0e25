// What a VP8 key frame says of its picture before a decoder sees it (RFC 6386, 9.1).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kavrel::video {

struct PictureSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

/// The picture size that a key frame's header declares. Nothing for an interframe, or for a key
/// frame too short to hold a size, which leaves a decoder at the size it has. The start code is
/// not checked: the decoder refuses a wrong one itself.
std::optional<PictureSize> DeclaredPictureSize(std::span<const uint8_t> frame);

}  // namespace kavrel::video
