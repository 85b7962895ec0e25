#include "video_coding/receive/frame_list.h"

#include <algorithm>

#include "video_coding/receive/rtp_order.h"

namespace kavrel::video {
namespace {

constexpr size_t kInitialFrames = 6;

}  // namespace

FrameList::FrameList() {
  while (_pool.size() < kInitialFrames) _pool.push_back(std::make_unique<FrameBuffer>());
}

FrameBuffer* FrameList::TakeFree() {
  auto free = std::ranges::find(_pool, FrameBufferState::kFree, &FrameBuffer::State);
  if (free == _pool.end()) {
    if (_pool.size() == kMaxFrames) return nullptr;
    free = _pool.insert(free, std::make_unique<FrameBuffer>());
  }
  (*free)->SetState(FrameBufferState::kEmpty);
  return free->get();
}

bool FrameList::Insert(FrameBuffer& frame) {
  if (std::ranges::find(_listed, &frame) != _listed.end()) return false;
  const auto isLater = [&frame](const FrameBuffer* listed) {
    return LatestTimestamp(listed->timeStamp, frame.timeStamp) == listed->timeStamp;
  };
  _listed.insert(std::ranges::find_if(_listed, isLater), &frame);
  return true;
}

void FrameList::Discard(FrameBuffer& frame) {
  Remove(frame);
  frame.SetState(FrameBufferState::kFree);
}

void FrameList::Clear() {
  for (FrameBuffer* frame : _listed) frame->SetState(FrameBufferState::kFree);
  _listed.clear();
}

}  // namespace kavrel::video
