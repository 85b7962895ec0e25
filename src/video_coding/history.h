// Short memories of recent measurements, shared by the send and the receive side.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavrel::video {

/// The last `Capacity` entries.
template <typename Entry, size_t Capacity>
class History {
 public:
  void Push(const Entry& entry) {
    std::shift_right(_entries.begin(), _entries.end(), 1);
    _entries.front() = entry;
    _count = std::min(_count + 1, Capacity);
  }

  std::span<const Entry> NewestFirst() const { return std::span(_entries).first(_count); }

 private:
  std::array<Entry, Capacity> _entries{};
  size_t _count = 0;
};

/// The largest value of the last `Seconds` seconds, kept as one maximum for each second.
template <size_t Seconds>
class RecentMaximum {
 public:
  void Add(int32_t value, int64_t nowMs) {
    const auto seconds = _seconds.NewestFirst();
    if (!seconds.empty() && nowMs - seconds.front().endMs < kSecondMs) {
      _running = std::max(_running, value);
      return;
    }
    _seconds.Push({_running != 0 ? _running : value, nowMs});
    _running = 0;
  }

  int32_t Maximum(int64_t nowMs) const {
    int32_t maximum = _running;
    for (const Second& second : _seconds.NewestFirst()) {
      if (nowMs - second.endMs > int64_t{Seconds} * kSecondMs) break;
      maximum = std::max(maximum, second.maximum);
    }
    return maximum;
  }

 private:
  static constexpr int64_t kSecondMs = 1000;

  struct Second {
    int32_t maximum;
    int64_t endMs;
  };

  History<Second, Seconds> _seconds;
  int32_t _running = 0;  ///< of the second that is not over yet
};

}  // namespace kavrel::video
