// How much later than its predecessor a frame arrived, beyond how much later it was taken.
#pragma once

#include <cstdint>
#include <optional>

#include "video_coding/rounding.h"
#include "video_coding/video_frame.h"

namespace kavrel::video {

class InterFrameDelay {
 public:
  void Reset() { *this = {}; }

  /// In milliseconds; 0 for the first frame. A frame older than the last one is ignored.
  std::optional<int64_t> CalculateDelay(uint32_t timestamp, int64_t arrivalMs) {
    int64_t delayMs = 0;
    if (_previous) {
      const double ticks = WrapDiff32(timestamp, _previous->timestamp);
      if (ticks < 0) return std::nullopt;
      _intervalMs = RoundTo<uint32_t>(ticks / kVideoTicksPerMs);
      delayMs = arrivalMs - _previous->arrivalMs - _intervalMs;
    }
    _previous = Frame{timestamp, arrivalMs};
    return delayMs;
  }

  /// The media time between the last two frames.
  uint32_t CurrentTimestampDiffMs() const { return _intervalMs; }

 private:
  struct Frame {
    uint32_t timestamp;
    int64_t arrivalMs;
  };

  std::optional<Frame> _previous;
  uint32_t _intervalMs = 0;
};

}  // namespace kavrel::video
