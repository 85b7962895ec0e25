/*
 * Manages the memory behind pictures and converts between two sets of frame types. Reserve() is
 * where storage grows; Assign() builds on it and on SetLength(), and copying buffers and frames
 * builds on Assign(). A failed allocation is passed up as a result, without an exception.
 */
#include "video_coding/video_frame.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace kavrel {

VideoBuffer& VideoBuffer::operator=(const VideoBuffer& other) {
  if (this != &other && !Assign(other.Bytes())) {
    Clear();
  }
  return *this;
}

bool VideoBuffer::Reserve(uint64_t size) {
  if (size <= _size) {
    return true;
  }
  // Keeps sizes within int32_t, which also makes the cast to uint32_t below lossless.
  if (size > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!grown) {
    return false;
  }
  // Copies the whole old storage, not just the bytes in use, since data written through Storage()
  // may not have a length yet.
  std::copy_n(_data.get(), _size, grown.get());
  _data = std::move(grown);
  _size = static_cast<uint32_t>(size);
  return true;
}

bool VideoBuffer::SetLength(uint64_t length) {
  if (length > _size) {
    return false;
  }
  _length = static_cast<uint32_t>(length);
  return true;
}

bool VideoBuffer::Assign(std::span<const uint8_t> bytes) {
  if (!Reserve(bytes.size())) {
    return false;
  }
  std::copy(bytes.begin(), bytes.end(), _data.get());
  return SetLength(bytes.size());
}

// Clear() keeps the storage; swapping with an empty temporary releases it.
void VideoBuffer::Free() { VideoBuffer().Swap(*this); }

void VideoBuffer::Swap(VideoBuffer& other) {
  std::swap(_data, other._data);
  std::swap(_size, other._size);
  std::swap(_length, other._length);
}

int32_t VideoFrame::CopyFrame(const VideoFrame& source) {
  if (this == &source) {
    return 0;
  }
  // Done first, so a failure leaves the old picture and its fields intact.
  if (!buffer.Assign(source.buffer.Bytes())) {
    return -1;
  }
  width = source.width;
  height = source.height;
  timeStamp = source.timeStamp;
  renderTimeMs = source.renderTimeMs;
  return 0;
}

FrameType ToFrameType(VideoFrameType type) {
  switch (type) {
    case VideoFrameType::kKey: return kVideoFrameKey;
    case VideoFrameType::kGolden: return kVideoFrameGolden;
    case VideoFrameType::kAltRef: return kVideoFrameAltRef;
    default: return kVideoFrameDelta;
  }
}

VideoFrameType ToVideoFrameType(FrameType type) {
  switch (type) {
    case kVideoFrameKey: return VideoFrameType::kKey;
    case kVideoFrameGolden: return VideoFrameType::kGolden;
    case kVideoFrameAltRef: return VideoFrameType::kAltRef;
    default: return VideoFrameType::kDelta;
  }
}

}  // namespace kavrel
