// The system's 32-bit millisecond tick. Differences are signed, so its wrap does no harm.
#pragma once

#include <cstdint>

#include "platform/wrapping.h"

namespace kavrel::base {

/// In place of a time limit.
inline constexpr int kForever = -1;

uint32_t TimeNow();

constexpr int32_t TimeDiff(uint32_t later, uint32_t earlier) { return WrapDiff32(later, earlier); }
constexpr bool TimeIsLater(uint32_t earlier, uint32_t later) {
  return TimeDiff(later, earlier) > 0;
}
inline uint32_t TimeAfter(int32_t ms) { return TimeNow() + static_cast<uint32_t>(ms); }
inline int32_t TimeUntil(uint32_t tick) { return TimeDiff(tick, TimeNow()); }

/// A time limit that runs from construction.
class Deadline {
 public:
  explicit Deadline(int ms) : _unlimited(ms == kForever), _tick(TimeAfter(ms)) {}

  /// kForever without a limit, and otherwise never below 0.
  int RemainingMs() const;
  bool Reached() const { return RemainingMs() == 0; }
  bool Passed() const { return !_unlimited && TimeUntil(_tick) < 0; }

 private:
  bool _unlimited;
  uint32_t _tick;
};

}  // namespace kavrel::base
