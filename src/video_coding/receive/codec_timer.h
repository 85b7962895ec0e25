// How long decoding may take: the worst of the last twenty seconds.
#pragma once

#include <cstdint>
#include <utility>

#include "video_coding/history.h"

namespace kavrel::video {

class CodecTimer {
 public:
  void Reset() { *this = {}; }

  /// Returns the duration. The first one includes the decoder's set-up and is not counted.
  int32_t StopTimer(int64_t startMs, int64_t nowMs) {
    const auto durationMs = static_cast<int32_t>(nowMs - startMs);
    if (!std::exchange(_first, false)) {
      _durations.Add(durationMs, nowMs);
      _requiredMs = _durations.Maximum(nowMs);
    }
    return durationMs;
  }

  /// Never negative.
  int32_t RequiredDecodeTimeMs() const { return _requiredMs; }

 private:
  bool _first = true;
  RecentMaximum<20> _durations;
  int32_t _requiredMs = 0;
};

}  // namespace kavrel::video
