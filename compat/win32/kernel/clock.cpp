#include "kernel/clock.h"

#include <timeapi.h>

#include <atomic>
#include <ctime>

#include "kernel/process_wide.h"

namespace win32 {
namespace {

using std::chrono::ceil;
using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;
using std::chrono::system_clock;
using FileTimeUnits = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

constexpr seconds kFrom1601To1970{11'644'473'600};
constexpr uint32_t kFirstTickMs = 1'000'000;
constexpr Duration kRunning{-1};

struct Clock {
  const Duration wallAtStart = system_clock::now().time_since_epoch();
  std::atomic<Duration> origin = steady_clock::now().time_since_epoch();
  std::atomic<Duration> stoppedAt = kRunning;
  std::atomic<uint32_t> tickOffsetMs = kFirstTickMs;
};

uint32_t ElapsedMs() {
  return static_cast<uint32_t>(duration_cast<milliseconds>(Elapsed()).count());
}

Duration WallTime() { return ProcessWide<Clock>().wallAtStart + Elapsed(); }

SYSTEMTIME CalendarTime(std::tm* (*split)(const std::time_t*, std::tm*)) {
  const int64_t ms = duration_cast<milliseconds>(WallTime()).count();
  const std::time_t whole = ms / 1000;
  std::tm t = {};
  split(&whole, &t);
  const auto word = [](int64_t value) { return static_cast<WORD>(value); };
  return {word(t.tm_year + 1900), word(t.tm_mon + 1), word(t.tm_wday), word(t.tm_mday),
          word(t.tm_hour),        word(t.tm_min),     word(t.tm_sec),  word(ms % 1000)};
}

}  // namespace

Duration Elapsed() {
  const auto& clock = ProcessWide<Clock>();
  const Duration stoppedAt = clock.stoppedAt;
  if (stoppedAt != kRunning) return stoppedAt;
  return steady_clock::now().time_since_epoch() - clock.origin.load();
}

bool ClockIsStopped() { return ProcessWide<Clock>().stoppedAt.load() != kRunning; }

void StopClock() { MoveStoppedClockTo(ceil<milliseconds>(Elapsed())); }

void MoveStoppedClockTo(Duration elapsed) { ProcessWide<Clock>().stoppedAt = elapsed; }

void ResumeClock() {
  auto& clock = ProcessWide<Clock>();
  clock.origin = steady_clock::now().time_since_epoch() - Elapsed();
  clock.stoppedAt = kRunning;
}

void SetTick(uint32_t tickMs) { ProcessWide<Clock>().tickOffsetMs = tickMs - ElapsedMs(); }

}  // namespace win32

using namespace win32;

DWORD timeGetTime() { return ElapsedMs() + ProcessWide<Clock>().tickOffsetMs; }

DWORD GetTickCount() { return timeGetTime(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  count->QuadPart = duration_cast<FileTimeUnits>(Elapsed() + milliseconds(kFirstTickMs)).count();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* countsPerSecond) {
  countsPerSecond->QuadPart = FileTimeUnits::period::den;
  return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* time) {
  const int64_t units = (duration_cast<FileTimeUnits>(WallTime()) + kFrom1601To1970).count();
  *time = {static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

void GetSystemTime(SYSTEMTIME* time) { *time = CalendarTime(gmtime_r); }

void GetLocalTime(SYSTEMTIME* time) { *time = CalendarTime(localtime_r); }
