// Sliding measurements of what goes into the encoder and what comes out of it.
#pragma once

#include <cstdint>
#include <deque>

namespace kavrel::video {

/// Frames per second over the last two seconds.
class FrameRateMeter {
 public:
  void AddFrame(int64_t nowMs);
  /// Measures anew. 0 until there are two frames.
  float Measure(int64_t nowMs);
  float LastMeasured() const { return _rate; }

 private:
  std::deque<int64_t> _timesMs;  // newest first
  float _rate = 0;
};

/// Bits per second over the last second.
class BitRateMeter {
 public:
  /// Measures anew, with a new frame when `newBytes` is above 0.
  float Measure(int64_t nowMs, uint32_t newBytes = 0);
  float LastMeasured() const { return _rate; }

 private:
  struct Sample {
    uint32_t bytes;
    int64_t timeMs;
  };

  std::deque<Sample> _samples;  // oldest first
  float _rate = 0;
};

}  // namespace kavrel::video
