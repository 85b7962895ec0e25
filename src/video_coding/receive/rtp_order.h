// The order of sequence numbers and timestamps. Numbers compare as they are, except that one close
// behind the wrap is newer than one close before it.
#pragma once

#include <cstdint>

namespace kavrel::video {

/// How close to the wrap both numbers must be: within one frame, and between frames.
inline constexpr uint16_t kFrameWrapWindow = 255;
inline constexpr uint16_t kBufferWrapWindow = 4095;
inline constexpr uint32_t kTimestampWrapWindow = 0xFFFF;

template <typename Number>
constexpr bool WrapsBetween(Number before, Number after, Number window) {
  return after < window && before > static_cast<Number>(~window);
}

template <typename Number>
constexpr bool IsNewer(Number a, Number b, Number window) {
  return WrapsBetween(b, a, window) || (a > b && !WrapsBetween(a, b, window));
}

constexpr uint32_t LatestTimestamp(uint32_t a, uint32_t b) {
  return IsNewer(a, b, kTimestampWrapWindow) ? a : b;
}

constexpr uint16_t NextSequenceNumber(uint16_t number) { return static_cast<uint16_t>(number + 1); }

}  // namespace kavrel::video
