// The order of timestamps and sequence numbers in the jitter buffer. Numbers compare plainly unless
// they lie close to opposite ends of their range.
#pragma once

#include <cstdint>
#include <limits>

namespace kavrel::video {

/// Whether `a` comes after `b`, where one below `lowEnd` is after one equally near the top.
template <typename Number>
constexpr bool IsAfter(Number a, Number b, Number lowEnd) {
  const Number highEnd = std::numeric_limits<Number>::max() - lowEnd;
  const bool acrossWrap = (a < lowEnd && b > highEnd) || (b < lowEnd && a > highEnd);
  return acrossWrap ? a < b : a > b;
}

constexpr bool IsLaterTimestamp(uint32_t a, uint32_t b) { return IsAfter<uint32_t>(a, b, 0xFFFF); }

/// For packets of different frames.
constexpr bool IsLaterInStream(uint16_t a, uint16_t b) { return IsAfter<uint16_t>(a, b, 0x0FFF); }

constexpr uint16_t NextSequenceNumber(uint16_t number) { return static_cast<uint16_t>(number + 1); }

}  // namespace kavrel::video
