#include "rtp_rtcp/rtp/rtp_clock.h"

#include <windows.h>

#include <mmsystem.h>

#include "platform/tick_counter.h"
#include "platform/wrapping.h"

namespace kavrel {
namespace {

constexpr UINT kTimerResolutionMs = 1;
constexpr uint64_t kSystemUnitsPerUs = 10;
constexpr uint64_t kSystemUnitsPerMs = 10'000;
constexpr uint64_t kSystemUnitsPerSecond = 10'000'000;
constexpr uint64_t kMsPerSecond = 1000;
constexpr uint64_t kSecondsFrom1601To1900 = 9'435'484'800;
constexpr double kFractionsPerSecond = 4294967296.0;

// Far more than a running system clock needs to take its next step.
constexpr int kMaxCalibrationReads = 100'000;

uint64_t SystemTime() {
  FILETIME time{};
  GetSystemTimeAsFileTime(&time);
  return uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
}

// Whole seconds, which wrap at 2^32 as NTP's do, and the system units after them: kept apart, no
// sum or product can overflow, however far the tick has gone.
struct WallTime {
  uint32_t seconds = 0;  ///< Since 1900.
  uint64_t units = 0;    ///< Below kSystemUnitsPerSecond.

  static WallTime OfSystemTime(uint64_t systemTime) {
    return {WrapTo<uint32_t>(systemTime / kSystemUnitsPerSecond - kSecondsFrom1601To1900),
            systemTime % kSystemUnitsPerSecond};
  }

  void MoveForward(uint64_t ms) {
    seconds += WrapTo<uint32_t>(ms / kMsPerSecond);
    units += ms % kMsPerSecond * kSystemUnitsPerMs;
    if (units >= kSystemUnitsPerSecond) {
      ++seconds;
      units -= kSystemUnitsPerSecond;
    }
  }

  void MoveBack(uint64_t ms) {
    seconds -= WrapTo<uint32_t>(ms / kMsPerSecond);
    const uint64_t back = ms % kMsPerSecond * kSystemUnitsPerMs;
    if (units < back) {
      --seconds;
      units += kSystemUnitsPerSecond;
    }
    units -= back;
  }

  NtpTime Ntp() const {
    const uint64_t microseconds = units / kSystemUnitsPerUs;
    return {seconds,
            SaturateTo<uint32_t>(static_cast<double>(microseconds) / 1e6 * kFractionsPerSecond)};
  }
};

uint32_t ToTicks(NtpTime time, uint32_t ticksPerSecond) {
  const double fraction = static_cast<float>(time.fraction / kFractionsPerSecond);
  return time.seconds * ticksPerSecond + static_cast<uint32_t>(fraction * ticksPerSecond);
}

}  // namespace

const RtpClock& RtpClock::_calibratedAtStartUp = RtpClock::Instance();

// The system time moves in coarse steps, so it is paired with the tick right at the start of one.
RtpClock::RtpClock() {
  timeBeginPeriod(kTimerResolutionMs);
  const uint64_t start = SystemTime();
  for (int reads = 0; reads < kMaxCalibrationReads; ++reads) {
    _calibrationTime = SystemTime();
    _calibrationTick = TickCounter::Now();
    if (_calibrationTime != start) break;
    Sleep(0);
  }
}

RtpClock::~RtpClock() { timeEndPeriod(kTimerResolutionMs); }

const RtpClock& RtpClock::Instance() {
  static const RtpClock clock;
  return clock;
}

NtpTime RtpClock::CurrentNTP() { return NtpAtTick(TickCounter::Now()); }

NtpTime RtpClock::NtpAtTick(uint64_t tickMs) {
  const RtpClock& clock = Instance();
  WallTime time = WallTime::OfSystemTime(clock._calibrationTime);
  // A test may have set the tick back below where it was at start-up.
  if (tickMs >= clock._calibrationTick) {
    time.MoveForward(tickMs - clock._calibrationTick);
  } else {
    time.MoveBack(clock._calibrationTick - tickMs);
  }
  return time.Ntp();
}

uint32_t RtpClock::ConvertNTPTimeToMS(NtpTime time) { return ToTicks(time, 1000); }

uint32_t RtpClock::CurrentRTP(uint32_t frequencyHz) { return ToTicks(CurrentNTP(), frequencyHz); }

uint32_t RtpClock::TickMs() { return WrapTo<uint32_t>(TickCounter::Now()); }

}  // namespace kavrel
