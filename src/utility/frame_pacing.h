// Spaces video frames by whole milliseconds, so that a second's worth of them spans exactly 1000.
#pragma once

#include <cstdint>

namespace kavrel {

class FramePacing {
 public:
  /// 1 to 255.
  explicit FramePacing(uint32_t frameRate = 1) : _frameRate(frameRate) {}

  uint32_t IntervalMs() const { return 1000 / _frameRate; }

  /// The interval of the n-th frame: each second's last one also gets what rounding left over.
  uint32_t DurationMs(uint64_t frameNumber) const {
    return IntervalMs() + (frameNumber % _frameRate == 0 ? LeftoverMs() : 0);
  }

  /// A timer with a period of IntervalMs runs fast. True for the ticks that are one too many.
  bool IsSurplusTick(uint64_t tickNumber) const {
    return LeftoverMs() > 0 && tickNumber % (_frameRate * IntervalMs() / LeftoverMs()) == 0;
  }

 private:
  uint32_t LeftoverMs() const { return 1000 % _frameRate; }

  uint32_t _frameRate;
};

}  // namespace kavrel
