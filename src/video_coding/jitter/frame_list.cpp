#include "video_coding/jitter/frame_list.h"

#include <algorithm>

#include "video_coding/jitter/wrap_order.h"

namespace kavrel::video {

FrameBuffer* FrameList::Acquire() {
  const auto free = std::ranges::find(_pool, FrameBufferState::kFree, &FrameBuffer::State);
  if (free == _pool.end() && _pool.size() == kMaxFrames) return nullptr;
  FrameBuffer& frame = free != _pool.end() ? *free : _pool.emplace_back();
  frame.SetState(FrameBufferState::kEmpty);
  return &frame;
}

bool FrameList::Insert(FrameBuffer& frame) {
  if (std::ranges::find(_listed, &frame) != _listed.end()) return false;
  const auto later = std::ranges::find_if(_listed, [&](const FrameBuffer* listed) {
    return !IsLaterTimestamp(frame.timeStamp, listed->timeStamp);
  });
  _listed.insert(later, &frame);
  return true;
}

void FrameList::Free(FrameBuffer& frame) {
  Unlist(frame);
  frame.SetState(FrameBufferState::kFree);
}

void FrameList::Clear() {
  _listed.clear();
  for (FrameBuffer& frame : _pool) {
    if (frame.State() != FrameBufferState::kDecoding) frame.SetState(FrameBufferState::kFree);
  }
}

void FrameList::CopyFrom(const FrameList& other) {
  Clear();
  for (const FrameBuffer* original : other) {
    FrameBuffer* const copy = Acquire();
    if (!copy) return;
    *copy = *original;
    if (copy->buffer.Length() == original->buffer.Length()) {
      _listed.push_back(copy);
    } else {
      Free(*copy);  // no memory for its bytes
    }
  }
}

bool FrameList::AnyDecoding() const {
  return std::ranges::find(_pool, FrameBufferState::kDecoding, &FrameBuffer::State) != _pool.end();
}

}  // namespace kavrel::video
