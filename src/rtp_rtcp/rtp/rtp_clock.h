// The wall clock behind NTP timestamps, and the RTP clocks derived from it. The system time is read
// once, at start-up; from then on the clock follows the millisecond tick and so never jumps.
#pragma once

#include <cstdint>

namespace kavrel {

inline constexpr uint32_t kVideoClockRateHz = 90000;
inline constexpr uint32_t kVideoTicksPerMs = kVideoClockRateHz / 1000;

struct NtpTime {
  uint32_t seconds = 0;   ///< Since 1900.
  uint32_t fraction = 0;  ///< In 2^-32 s.

  /// The middle 32 bits, as report blocks carry them.
  constexpr uint32_t Compact() const { return seconds << 16 | fraction >> 16; }
};

/// Any thread may read the clock.
class RtpClock {
 public:
  static NtpTime CurrentNTP();
  /// The NTP time at a reading of TickCounter::Now(). Any tick gives a time, as the seconds wrap
  /// at 2^32 like NTP's own.
  static NtpTime NtpAtTick(uint64_t tickMs);

  /// Modulo 2^32.
  static uint32_t ConvertNTPTimeToMS(NtpTime time);

  /// The time on an RTP clock. Only differences between readings at one rate have meaning.
  static uint32_t CurrentRTP(uint32_t frequencyHz);

  /// The wrapping 32-bit tick on which the module's timers run. A stored 0 stands for "never".
  static uint32_t TickMs();

 private:
  RtpClock();
  ~RtpClock();

  static const RtpClock& Instance();

  /// Calibration takes up to one step of the system clock, so it is done before main and not when
  /// the first packet is due.
  static const RtpClock& _calibratedAtStartUp;

  uint64_t _calibrationTime = 0;  ///< System time, in 100 ns since 1601.
  uint64_t _calibrationTick = 0;  ///< The tick at that moment.
};

}  // namespace kavrel
