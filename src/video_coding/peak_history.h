// The largest recent value of a measurement, kept with a resolution of about one second.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace kavrel::video {

class PeakHistory {
 public:
  explicit PeakHistory(size_t seconds) : _seconds(seconds) {}

  void Reset() {
    _peaks.clear();
    _runningPeak = 0;
  }

  void Add(int32_t value, int64_t nowMs) {
    if (!_peaks.empty() && nowMs - _peaks.front().timeMs < kSlotMs) {
      _runningPeak = std::max(_runningPeak, value);
      return;
    }
    _peaks.push_front({_runningPeak == 0 ? value : _runningPeak, nowMs});
    if (_peaks.size() > _seconds) {
      _peaks.pop_back();
    }
    _runningPeak = 0;
  }

  int32_t Peak(int64_t nowMs) const {
    int32_t peak = _runningPeak;
    for (const Slot& slot : _peaks) {
      if (nowMs - slot.timeMs > static_cast<int64_t>(_seconds) * kSlotMs) {
        break;
      }
      peak = std::max(peak, slot.peak);
    }
    return peak;
  }

 private:
  static constexpr int64_t kSlotMs = 1000;

  struct Slot {
    int32_t peak;
    int64_t timeMs;
  };

  size_t _seconds;
  std::deque<Slot> _peaks;  // newest first
  int32_t _runningPeak = 0;
};

}  // namespace kavrel::video
