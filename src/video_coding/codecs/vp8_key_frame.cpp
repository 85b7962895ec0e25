#include "video_coding/codecs/vp8_key_frame.h"

#include "platform/byte_io.h"

namespace kavrel::video {
namespace {

constexpr uint8_t kInterframeBit = 0x01;  // in the first byte of the frame tag
constexpr size_t kFrameTagRestBytes = 2;
constexpr size_t kStartCodeBytes = 3;
constexpr uint16_t kSizeMask = 0x3FFF;  // the top two bits are an upscaling for display

}  // namespace

std::optional<PictureSize> DeclaredPictureSize(std::span<const uint8_t> frame) {
  ByteReader reader(frame);
  if (reader.U8() & kInterframeBit) return std::nullopt;
  reader.Skip(kFrameTagRestBytes + kStartCodeBytes);
  const uint32_t width = reader.U16Le() & kSizeMask;
  const uint32_t height = reader.U16Le() & kSizeMask;
  if (!reader.Ok()) return std::nullopt;
  return PictureSize{width, height};
}

}  // namespace kavrel::video
