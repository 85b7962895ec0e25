// The time behind every clock and timer of the stand-in: real, or stepped by a test.
#pragma once

#include <chrono>
#include <cstdint>

namespace win32 {

using Duration = std::chrono::nanoseconds;

/// Time since the process started. It goes back only when a test restarts a stepped clock.
Duration Elapsed();

bool ClockIsStopped();
void StopClock();
void MoveStoppedClockTo(Duration elapsed);
void ResumeClock();

/// Makes the 32-bit tick read `tickMs` now, without moving any other clock.
void SetTick(uint32_t tickMs);

}  // namespace win32
