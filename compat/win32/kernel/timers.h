// Timers that follow the stand-in's clock.
#pragma once

#include <functional>

#include "kernel/clock.h"

namespace win32 {

/// Calls `action` after `interval`, once or again and again without losing a beat. In real time the
/// call comes from one thread shared by all timers; on a stepped clock, from SteppedClock::Advance.
class Timer {
 public:
  Timer(Duration interval, bool periodic, std::function<void()> action);
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  /// Waits for a call in progress, so it must not run under a lock that `action` takes.
  ~Timer();

 private:
  friend class Scheduler;

  const Duration _interval;
  const bool _periodic;
  const std::function<void()> _action;
  Duration _due;
};

}  // namespace win32
