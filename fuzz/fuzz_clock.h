// The clock on which every input of a fuzzer runs. It starts each input at the same moment, so
// that an input which fails in a long run fails again alone.
#pragma once

#include <win32_control.h>

#include <cstddef>
#include <cstdint>

#include "platform/byte_io.h"

namespace kavrel::test {

/// Stopped, and moved only by Advance. Create it before what reads the clock.
class FuzzClock : public win32::SteppedClock {
 public:
  static constexpr uint32_t kStartTickMs = 1'000'000;

  explicit FuzzClock(uint32_t tickMs = kStartTickMs) { Restart(tickMs); }
};

/// The body of a fuzzer whose whole work is `run` over the input: it runs on a fresh clock.
/// Returns 0, which keeps the input in the corpus.
inline int RunOnFuzzClock(const uint8_t* data, size_t size, void (*run)(ByteReader)) {
  const FuzzClock clock;
  run(ByteReader({data, size}));
  return 0;
}

}  // namespace kavrel::test
