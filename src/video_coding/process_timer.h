// Says when a piece of periodic work is due.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/tick_counter.h"
#include "platform/wrapping.h"

namespace kavrel::video {

class ProcessTimer {
 public:
  explicit ProcessTimer(int64_t periodMs) : _periodMs(periodMs) {}

  uint32_t TimeUntilProcess() const {
    return SaturateTo<uint32_t>(_periodMs - (TickCounter::NowMs() - _lastRunMs));
  }

  /// If the work is due, starts the next period and returns true.
  bool TakeTurn() {
    if (TimeUntilProcess() > 0) return false;
    _lastRunMs = TickCounter::NowMs();
    return true;
  }

 private:
  const int64_t _periodMs;
  std::atomic<int64_t> _lastRunMs = TickCounter::NowMs();
};

}  // namespace kavrel::video
