// The frame rate and bit rate that arrive at a jitter buffer.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/wrapping.h"

namespace kavrel::video {

struct ReceiveRates {
  uint32_t frameRate = 0;
  uint32_t bitRate = 0;  ///< bit/s
};

class IncomingRateMeter {
 public:
  explicit IncomingRateMeter(int64_t nowMs = 0) : _periodStartMs(nowMs) {}

  void AddBytes(size_t bytes) { _bits += 8 * uint64_t{bytes}; }
  void AddFrame() { ++_frames; }

  /// Measures since the previous report, or repeats that if it is less than a second old.
  ReceiveRates Report(int64_t nowMs) {
    const auto elapsedMs = static_cast<uint64_t>(std::max<int64_t>(nowMs - _periodStartMs, 1));
    if (elapsedMs < 1000 && _last.frameRate > 0 && _last.bitRate > 0) return _last;
    _periodStartMs = nowMs;
    if (_frames == 0) {
      _last.bitRate = 0;
      return {};
    }
    const uint32_t previousFrameRate = _last.frameRate;
    _last.frameRate =
        std::max<uint32_t>(SaturateTo<uint8_t>((_frames * 1000 + elapsedMs / 2) / elapsedMs), 1);
    _last.bitRate = SaturateTo<uint32_t>(10 * (100 * _bits / elapsedMs));
    _frames = _bits = 0;
    return {(previousFrameRate + _last.frameRate) / 2, _last.bitRate};
  }

 private:
  int64_t _periodStartMs;
  uint64_t _frames = 0;
  uint64_t _bits = 0;
  ReceiveRates _last;
};

}  // namespace kavrel::video
