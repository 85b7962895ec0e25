// Pictures that wait for their render time to be recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "video_coding/video_frame.h"

namespace kavrel {

/// Frames are recycled, so steady recording allocates nothing. The owner locks around the queue.
class VideoFramesQueue {
 public:
  static constexpr size_t kMaxFrames = 300;

  /// Appends a copy. -1 when the queue is full or memory runs out.
  int32_t AddFrame(const VideoFrame& newFrame);
  /// The newest frame that is due, which stays until a newer one is; null when none is. AddFrame
  /// never touches it, so it may be used without the lock until the next call of this or of Clear.
  VideoFrame* FrameToRecord();
  void Clear();

 private:
  std::list<VideoFrame> _incoming;
  std::list<VideoFrame> _free;
};

}  // namespace kavrel
