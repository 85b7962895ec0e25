// The measured rates of the send side: frames going into the encoder and bits coming out.
#pragma once

#include <cstdint>

#include "video_coding/history.h"

namespace kavrel::video {

/// Frames per second over the last two seconds. 0 until there are two frames.
class FrameRateMeter {
 public:
  void AddFrame(int64_t nowMs);
  /// Measures anew, so that the rate falls when frames stop coming.
  float Update(int64_t nowMs);
  float LastRate() const { return _rate; }

 private:
  History<int64_t, 89> _arrivalsMs;
  float _rate = 0;
};

/// Bits per second over the last second.
class BitRateMeter {
 public:
  /// Measures anew, with a frame of `newBytes` that has just been encoded or with 0 for none.
  float Update(uint32_t newBytes, int64_t nowMs);
  float LastRate() const { return _rate; }

 private:
  struct Frame {
    uint32_t bytes;
    int64_t timeMs;
  };

  History<Frame, 60> _frames;
  float _rate = 0;
};

}  // namespace kavrel::video
