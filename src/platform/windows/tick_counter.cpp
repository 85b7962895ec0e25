#include "platform/tick_counter.h"

#include <windows.h>

#include <mmsystem.h>

#include <atomic>

namespace kavrel {
namespace {

// The wrap count in the high half and the last time read in the low, so that they change together.
constinit std::atomic<uint64_t> lastTick = 0;

uint64_t Extend(uint64_t last, uint32_t now) {
  const bool wrapped = static_cast<uint32_t>(last) > 0xF0000000 && now < 0x0FFFFFFF;
  return ((last >> 32) + (wrapped ? 1 : 0)) << 32 | now;
}

}  // namespace

uint64_t TickCounter::Now() {
  uint64_t last = lastTick;
  for (;;) {
    // The clock is read after `last` on every attempt, so it is never the older of the two.
    const uint64_t tick = Extend(last, timeGetTime());
    if (tick == last || lastTick.compare_exchange_weak(last, tick)) return tick;
  }
}

}  // namespace kavrel
