#include "rtp_rtcp/rtp/rtp_clock.h"

#include <windows.h>

#include <mmsystem.h>

#include "platform/tick_counter.h"
#include "platform/wrapping.h"

namespace kavrel {
namespace {

constexpr UINT kTimerResolutionMs = 1;
constexpr int64_t kSystemUnitsPerUs = 10;
constexpr int64_t kSystemUnitsPerMs = 10'000;
constexpr int64_t kSystemUnitsPerSecond = 10'000'000;
constexpr int64_t kSystemTimeOf1970 = 116'444'736'000'000'000;
constexpr int64_t kNtpSecondsOf1970 = 2'208'988'800;
constexpr double kFractionsPerSecond = 4294967296.0;

// Far more than a running system clock needs to take its next step.
constexpr int kMaxCalibrationReads = 100'000;

int64_t SystemTime() {
  FILETIME time{};
  GetSystemTimeAsFileTime(&time);
  return WrapTo<int64_t>(uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
}

uint32_t ToTicks(NtpTime time, uint32_t ticksPerSecond) {
  const double fraction = static_cast<float>(time.fraction / kFractionsPerSecond);
  return time.seconds * ticksPerSecond + static_cast<uint32_t>(fraction * ticksPerSecond);
}

}  // namespace

const RtpClock& RtpClock::_calibratedAtStartUp = RtpClock::Instance();

// The system time moves in coarse steps, so it is paired with the tick right at the start of one.
RtpClock::RtpClock() {
  timeBeginPeriod(kTimerResolutionMs);
  const int64_t start = SystemTime();
  for (int reads = 0; reads < kMaxCalibrationReads; ++reads) {
    _calibrationTime = SystemTime();
    _calibrationTick = TickCounter::NowMs();
    if (_calibrationTime != start) break;
    Sleep(0);
  }
}

RtpClock::~RtpClock() { timeEndPeriod(kTimerResolutionMs); }

const RtpClock& RtpClock::Instance() {
  static const RtpClock clock;
  return clock;
}

NtpTime RtpClock::CurrentNTP() {
  const RtpClock& clock = Instance();
  const int64_t elapsedMs = TickCounter::NowMs() - clock._calibrationTick;
  const int64_t since1970 =
      clock._calibrationTime + elapsedMs * kSystemUnitsPerMs - kSystemTimeOf1970;
  const int64_t microseconds = since1970 % kSystemUnitsPerSecond / kSystemUnitsPerUs;
  return {WrapTo<uint32_t>(since1970 / kSystemUnitsPerSecond + kNtpSecondsOf1970),
          SaturateTo<uint32_t>(static_cast<double>(microseconds) / 1e6 * kFractionsPerSecond)};
}

uint32_t RtpClock::ConvertNTPTimeToMS(NtpTime time) { return ToTicks(time, 1000); }

uint32_t RtpClock::CurrentRTP(uint32_t frequencyHz) { return ToTicks(CurrentNTP(), frequencyHz); }

uint32_t RtpClock::TickMs() { return WrapTo<uint32_t>(TickCounter::Now()); }

}  // namespace kavrel
