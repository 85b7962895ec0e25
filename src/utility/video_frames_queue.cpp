/*
 * Holds copies of frames in arrival order and hands out the one to be recorded now. List nodes
 * move between _incoming and _free by splicing, so a frame's address stays valid while it waits
 * and its buffer is reused afterwards. _frontWritten describes only the front of _incoming and is
 * reset whenever that front changes.
 */
#include "utility/video_frames_queue.h"

#include <iterator>

#include "platform/tick_counter.h"
#include "platform/trace.h"

namespace kavrel {
namespace {

constexpr Tracer kTrace(kTraceVideoRender);

}  // namespace

int32_t VideoFramesQueue::AddFrame(const VideoFrame& newFrame) {
  static constexpr char kCall[] = "kavrel::VideoFramesQueue::AddFrame";
  // Nodes are added only when none is free, so both lists together hold at most kMaxFrames.
  if (_free.empty()) {
    if (_incoming.size() >= kMaxFrames)
      return kTrace.Fail(kTraceWarning, "%s: too many frames, limit: %zu", kCall, kMaxFrames);
    kTrace.Memory("%s: allocating buffer %zu", kCall, _incoming.size());
    _free.emplace_back();
  }
  if (_free.front().CopyFrame(newFrame) != 0)
    return kTrace.Fail("%s: could not create new frame for", kCall);
  if (_incoming.empty()) _frontWritten = false;
  _incoming.splice(_incoming.end(), _free, _free.begin());
  return 0;
}

VideoFrame* VideoFramesQueue::FrameToRecord() {
  // At time 1000 the limit is 1010: of frames for 990, 1005 and 1020, the first is dropped and the
  // second returned.
  const int64_t dueMs = TickCounter::NowMs() + kRenderDelayMs;
  if (_incoming.empty() || _incoming.front().renderTimeMs > dueMs) return nullptr;
  while (_incoming.size() > 1 && std::next(_incoming.begin())->renderTimeMs <= dueMs) DropOldest();
  return &_incoming.front();
}

void VideoFramesQueue::Clear() {
  _incoming.clear();
  _free.clear();
  _frontWritten = false;
}

std::optional<VideoFramesQueue::Remaining> VideoFramesQueue::Oldest() {
  if (_incoming.empty()) return std::nullopt;
  Remaining oldest{&_incoming.front(), _frontWritten, std::nullopt};
  if (_incoming.size() > 1) oldest.nextRenderTimeMs = std::next(_incoming.begin())->renderTimeMs;
  return oldest;
}

void VideoFramesQueue::DropOldest() {
  _free.splice(_free.end(), _incoming, _incoming.begin());
  _frontWritten = false;
}

}  // namespace kavrel
