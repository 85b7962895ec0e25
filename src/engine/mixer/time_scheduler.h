// Keeps periodic work on a fixed grid, making up for periods that were missed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace kavrel::engine {

class TimeScheduler {
 public:
  explicit TimeScheduler(int64_t periodMs) : _periodMs(periodMs) {}

  /// Notes that one period's work is being done.
  void UpdateScheduler(int64_t nowMs) {
    if (!_markMs) {
      _markMs = nowMs;
    } else if (_missedPeriods > 0) {
      --_missedPeriods;
    } else {
      const int64_t periods = std::max<int64_t>((nowMs - *_markMs) / _periodMs, 1);
      *_markMs += periods * _periodMs;
      _missedPeriods = periods - 1;
    }
  }

  int64_t TimeToNextUpdate(int64_t nowMs) const {
    if (!_markMs || _missedPeriods > 0) return 0;
    return std::max<int64_t>(*_markMs + _periodMs - nowMs, 0);
  }

 private:
  const int64_t _periodMs;
  std::optional<int64_t> _markMs;  ///< The start of the latest period.
  int64_t _missedPeriods = 0;
};

}  // namespace kavrel::engine
