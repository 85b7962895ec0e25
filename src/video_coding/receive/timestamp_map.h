// Remembers the times of the frames that are inside a decoder, until their pictures come out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/wrapping.h"

namespace kavrel::video {

struct FrameInformation {
  int64_t renderTimeMs = 0;
  int64_t decodeStartMs = 0;
};

class TimestampMap {
 public:
  /// False when the oldest entry had to make room.
  bool Add(uint32_t timestamp, FrameInformation information) {
    _entries.push_back({timestamp, information});
    if (_entries.size() <= kCapacity) return true;
    _entries.pop_front();
    return false;
  }

  /// Also forgets older frames: pictures come out in order, so those have none.
  std::optional<FrameInformation> Pop(uint32_t timestamp) {
    while (!_entries.empty() && !IsNewerTimestamp(_entries.front().timestamp, timestamp)) {
      const Entry entry = _entries.front();
      _entries.pop_front();
      if (entry.timestamp == timestamp) return entry.information;
    }
    return std::nullopt;
  }

  void Clear() { _entries.clear(); }

 private:
  static constexpr size_t kCapacity = 9;

  struct Entry {
    uint32_t timestamp;
    FrameInformation information;
  };

  std::deque<Entry> _entries;
};

}  // namespace kavrel::video
