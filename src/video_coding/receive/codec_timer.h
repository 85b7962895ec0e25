// The time to allow for decoding: the longest that a frame took in the last 20 seconds.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/wrapping.h"
#include "video_coding/peak_history.h"

namespace kavrel::video {

class CodecTimer {
 public:
  void Reset() { *this = {}; }

  /// Returns this frame's time. The first frame includes setting the decoder up and is not counted.
  int32_t StopTimer(int64_t startMs, int64_t nowMs) {
    const auto decodeMs = SaturateTo<int32_t>(nowMs - startMs);
    if (!std::exchange(_firstFrame, false)) {
      _history.Add(decodeMs, nowMs);
      _requiredMs = _history.Peak(nowMs);
    }
    return decodeMs;
  }

  int32_t RequiredDecodeTimeMs() const { return _requiredMs; }

 private:
  PeakHistory _history{20};
  int32_t _requiredMs = 0;
  bool _firstFrame = true;
};

}  // namespace kavrel::video
