// How much later than its predecessor a frame arrived, beyond how much later it was captured.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/wrapping.h"
#include "video_coding/video_frame.h"

namespace kavrel::video {

class InterFrameDelay {
 public:
  void Reset() { *this = {}; }

  /// In ms; 0 for the first frame. A frame older than its predecessor gives none and is not
  /// remembered.
  std::optional<int64_t> CalculateDelay(uint32_t timestamp, int64_t wallClockMs) {
    int64_t delayMs = 0;
    if (_previous) {
      const int64_t ticks = WrapDiff32(timestamp, _previous->timestamp);
      if (ticks < 0) return std::nullopt;
      _timestampDiffMs = static_cast<uint32_t>((ticks + kVideoTicksPerMs / 2) / kVideoTicksPerMs);
      delayMs = wallClockMs - _previous->wallClockMs - _timestampDiffMs;
    }
    _previous = {timestamp, wallClockMs};
    return delayMs;
  }

  /// The capture time between the last two frames.
  uint32_t CurrentTimestampDiffMs() const { return _timestampDiffMs; }

 private:
  struct Arrival {
    uint32_t timestamp;
    int64_t wallClockMs;
  };

  std::optional<Arrival> _previous;
  uint32_t _timestampDiffMs = 0;
};

}  // namespace kavrel::video
