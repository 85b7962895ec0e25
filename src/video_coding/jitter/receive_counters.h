// What has come into a jitter buffer: rates over the last second, and frames by type.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "video_coding/video_frame.h"

namespace kavrel::video {

struct ReceiveRates {
  uint32_t frameRate = 0;
  uint32_t bitsPerSecond = 0;
};

class ReceiveCounters {
 public:
  explicit ReceiveCounters(int64_t nowMs = 0) : _lastReportMs(nowMs) {}

  void AddBytes(size_t bytes) { _bits += uint64_t{8} * bytes; }
  void AddFrame() { ++_frames; }
  /// Since the previous report; within a second of it, the same again.
  ReceiveRates Report(int64_t nowMs);

  void AddCompleteFrame(FrameType type);
  FrameCount CompleteFrames() const;

 private:
  uint64_t _bits = 0;
  uint32_t _frames = 0;
  int64_t _lastReportMs;
  ReceiveRates _last;
  std::array<uint8_t, 4> _framesByType{};  ///< by VideoFrameType; each wraps
};

}  // namespace kavrel::video
