// The frame buffers of a jitter buffer, and the order of those that wait to be decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "video_coding/receive/frame_buffer.h"

namespace kavrel::video {

/// A frame is free, or listed, or with the decoder. Its address never changes.
class FrameList {
 public:
  static constexpr size_t kMaxFrames = 100;

  FrameList();

  /// A free frame, made empty and not yet listed. Null when there are kMaxFrames and none is free.
  FrameBuffer* TakeFree();
  size_t AllocatedFrames() const { return _pool.size(); }

  /// Lists a frame by its timestamp, oldest first. False when it is listed already.
  bool Insert(FrameBuffer& frame);
  void Remove(FrameBuffer& frame) { std::erase(_listed, &frame); }
  /// Removes the frame and frees it.
  void Discard(FrameBuffer& frame);
  /// Discards every listed frame. One that is being decoded stays with the decoder.
  void Clear();

  /// These return null where there is no such frame.
  FrameBuffer* First() const { return _listed.empty() ? nullptr : _listed[0]; }
  FrameBuffer* Second() const { return _listed.size() < 2 ? nullptr : _listed[1]; }
  template <typename Criterion>
  FrameBuffer* Find(Criterion matches) const {
    for (FrameBuffer* frame : _listed) {
      if (matches(*frame)) return frame;
    }
    return nullptr;
  }

  auto begin() const { return _listed.begin(); }
  auto end() const { return _listed.end(); }

 private:
  std::vector<std::unique_ptr<FrameBuffer>> _pool;
  std::vector<FrameBuffer*> _listed;
};

}  // namespace kavrel::video
