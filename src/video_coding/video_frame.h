// Raw and encoded video pictures, as they pass between applications, the video coding module and
// its codecs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/media_records.h"
#include "video_coding/video_codec.h"

namespace kavrel {

/// RTP video timestamps count a 90 kHz clock (RFC 3551, 5).
inline constexpr uint32_t kVideoTicksPerMs = 90;

/// Bytes of an I420 picture: a full-size Y plane, then U and V at half the width and height.
constexpr uint64_t I420Length(uint32_t width, uint32_t height) {
  return uint64_t{width} * height * 3 / 2;
}

/// The bytes of one picture: storage of Size() bytes, of which the first Length() are in use.
/// Storage only grows. Its size often comes from a file or a peer, so a failed allocation is an
/// ordinary result here.
class VideoBuffer {
 public:
  VideoBuffer() = default;
  // A copy that finds no memory is left empty.
  VideoBuffer(const VideoBuffer& other) { static_cast<void>(Assign(other.Bytes())); }
  VideoBuffer& operator=(const VideoBuffer& other);
  ~VideoBuffer() = default;

  /// Grows the storage to at least `size` bytes, keeping what it holds.
  [[nodiscard]] bool Reserve(uint64_t size);
  /// Fails for a length beyond the storage.
  [[nodiscard]] bool SetLength(uint64_t length);
  /// Replaces the bytes in use, growing the storage when needed.
  [[nodiscard]] bool Assign(std::span<const uint8_t> bytes);
  void Clear() { _length = 0; }
  void Free();
  void Swap(VideoBuffer& other);

  uint32_t Size() const { return _size; }
  uint32_t Length() const { return _length; }
  bool Empty() const { return _length == 0; }
  std::span<const uint8_t> Bytes() const { return {_data.get(), _length}; }
  std::span<uint8_t> Storage() { return {_data.get(), _size}; }

 private:
  std::unique_ptr<uint8_t[]> _data;
  uint32_t _size = 0;
  uint32_t _length = 0;
};

/// An I420 picture at the codec interface.
struct RawVideoImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t timeStamp = 0;  ///< 90 kHz
  VideoBuffer buffer;
};

/// An I420 picture with the time at which it is to be shown.
struct VideoFrame : RawVideoImage {
  int64_t renderTimeMs = 0;  ///< on the TickCounter clock

  /// Grows the buffer to at least `size` bytes, keeping its contents. -1 for 0 or without memory.
  [[nodiscard]] int32_t Allocate(uint32_t size) {
    return size > 0 && buffer.Reserve(size) ? 0 : -1;
  }
  /// -1 for a length beyond the buffer.
  [[nodiscard]] int32_t SetLength(uint32_t length) { return buffer.SetLength(length) ? 0 : -1; }
  /// Copies the picture and its times, reusing this frame's buffer. -1 without memory.
  [[nodiscard]] int32_t CopyFrame(const VideoFrame& source);
};

/// An encoded frame as an application stores it and hands it back for decoding.
struct StoredVideoFrame {
  uint8_t payloadType = 0;
  uint32_t timeStamp = 0;  ///< 90 kHz
  int64_t renderTimeMs = 0;
  uint32_t encodedWidth = 0;
  uint32_t encodedHeight = 0;
  bool completeFrame = false;
  bool missingFrame = false;  ///< a frame before this one was lost
  VideoBuffer payload;
  FragmentationInfo fragmentation;
  FrameType frameType = kVideoFrameDelta;
  VideoCodecType codec = kVideoCodecNone;

  /// Grows the payload buffer to at least `size` bytes, keeping its contents.
  [[nodiscard]] bool Allocate(uint64_t size) { return payload.Reserve(size); }
};

enum class VideoFrameType { kKey = 0, kDelta = 1, kGolden = 2, kAltRef = 3 };

/// Anything but a key, golden or alt-ref frame counts as a delta frame, in both directions.
FrameType ToFrameType(VideoFrameType type);
VideoFrameType ToVideoFrameType(FrameType type);

/// An encoded picture at the codec interface.
struct EncodedVideoImage {
  uint32_t encodedWidth = 0;
  uint32_t encodedHeight = 0;
  uint32_t timeStamp = 0;  ///< 90 kHz
  VideoFrameType frameType = VideoFrameType::kDelta;
  VideoBuffer buffer;
  bool completeFrame = false;
};

/// What a codec's RTP payload format says about a frame.
struct CodecSpecificInfo {
  VideoCodecType codecType = kVideoCodecNone;
  int16_t pictureId = kNoPictureId;  ///< VP8 only
  bool nonReference = false;         ///< VP8 only: no later frame depends on this one
};

}  // namespace kavrel
