// The process-wide millisecond clock.
#pragma once

#include <cstdint>

namespace kavrel {

/// The system's 32-bit multimedia time, extended so that it never wraps. Any thread may call.
class TickCounter {
 public:
  TickCounter() = delete;

  static uint64_t Now();
  static int64_t NowMs() { return static_cast<int64_t>(Now()); }
};

}  // namespace kavrel
