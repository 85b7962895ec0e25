// Pictures that wait for their render time to be recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>

#include "video_coding/video_frame.h"

namespace kavrel {

/// Frames are recycled, so steady recording allocates nothing. The owner locks around the queue.
class VideoFramesQueue {
 public:
  static constexpr size_t kMaxFrames = 300;
  /// A frame is due this long before its render time.
  static constexpr int64_t kRenderDelayMs = 10;

  /// Appends a copy. -1 when the queue is full or memory runs out.
  [[nodiscard]] int32_t AddFrame(const VideoFrame& newFrame);
  /// The newest frame that is due, which stays until a newer one is; null when none is. AddFrame
  /// never touches it, so it may be used without the lock until the next call of this or of Clear.
  VideoFrame* FrameToRecord();
  /// The frame that FrameToRecord returned has gone into the file.
  void FrameWritten() { _frontWritten = true; }
  void Clear();

  /// What is left when a recording ends and every frame counts as due.
  struct Remaining {
    VideoFrame* frame;                        ///< the oldest, which stays put until DropOldest
    bool written;                             ///< it is in the file already
    std::optional<int64_t> nextRenderTimeMs;  ///< of the frame after it
  };
  std::optional<Remaining> Oldest();
  void DropOldest();

 private:
  std::list<VideoFrame> _incoming;
  std::list<VideoFrame> _free;
  bool _frontWritten = false;
};

}  // namespace kavrel
