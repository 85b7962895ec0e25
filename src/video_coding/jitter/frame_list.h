// The jitter buffer's frames: a pool of reusable buffers, and the list of those that wait to be
// decoded, oldest timestamp first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "video_coding/jitter/frame_buffer.h"

namespace kavrel::video {

/// A frame stays at its address for as long as the list exists.
class FrameList {
 public:
  static constexpr size_t kInitialFrames = 6;
  static constexpr size_t kMaxFrames = 100;

  /// An empty frame that is not listed yet. Null if all are in use.
  [[nodiscard]] FrameBuffer* Acquire();
  /// False if it is listed already.
  [[nodiscard]] bool Insert(FrameBuffer& frame);
  /// Takes a frame off the list but leaves it in use.
  void Unlist(FrameBuffer& frame) { std::erase(_listed, &frame); }
  void Free(FrameBuffer& frame);
  /// Frees all but the frames that are being decoded.
  void Clear();
  /// Clears, then lists a copy of every frame in the other list.
  void CopyFrom(const FrameList& other);

  /// These give null where there is no such frame.
  FrameBuffer* First() const { return _listed.empty() ? nullptr : _listed[0]; }
  FrameBuffer* Second() const { return _listed.size() < 2 ? nullptr : _listed[1]; }
  template <typename Criteria>
  FrameBuffer* Find(Criteria matches) const {
    for (FrameBuffer* frame : _listed) {
      if (matches(*frame)) return frame;
    }
    return nullptr;
  }

  auto begin() const { return _listed.begin(); }
  auto end() const { return _listed.end(); }

  size_t PoolSize() const { return _pool.size(); }
  bool AnyDecoding() const;

 private:
  std::deque<FrameBuffer> _pool = std::deque<FrameBuffer>(kInitialFrames);
  std::vector<FrameBuffer*> _listed;
};

}  // namespace kavrel::video
