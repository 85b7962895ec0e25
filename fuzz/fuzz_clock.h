// The clock on which every input of a fuzzer runs. It starts each input at the same moment, so
// that an input which fails in a long run fails again alone.
#pragma once

#include <win32_control.h>

#include <cstdint>

namespace kavrel::test {

/// Stopped, and moved only by Advance. Create it before what reads the clock.
class FuzzClock : public win32::SteppedClock {
 public:
  static constexpr uint32_t kStartTickMs = 1'000'000;

  explicit FuzzClock(uint32_t tickMs = kStartTickMs) { Restart(tickMs); }
};

}  // namespace kavrel::test
