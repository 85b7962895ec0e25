// Remembers, for the frames that are inside a decoder, what their pictures will need.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kavrel::video {

struct FrameInformation {
  int64_t renderTimeMs = 0;
  int64_t decodeStartMs = 0;
};

class TimestampMap {
 public:
  /// False if the oldest entry had to make room.
  bool Add(uint32_t timestamp, const FrameInformation& information) {
    _ring[_end] = {timestamp, information};
    _end = Next(_end);
    if (_end != _begin) return true;
    _begin = Next(_begin);
    return false;
  }

  void Clear() { _begin = _end; }

  /// Also discards the entries with lower timestamps before it: their frames gave no picture.
  std::optional<FrameInformation> Pop(uint32_t timestamp) {
    while (_begin != _end && _ring[_begin].timestamp <= timestamp) {
      const Entry& entry = _ring[_begin];
      _begin = Next(_begin);
      if (entry.timestamp == timestamp) return entry.information;
    }
    return std::nullopt;
  }

 private:
  static constexpr size_t kSlots = 10;

  struct Entry {
    uint32_t timestamp = 0;
    FrameInformation information;
  };

  static size_t Next(size_t slot) { return (slot + 1) % kSlots; }

  std::array<Entry, kSlots> _ring;
  size_t _begin = 0;
  size_t _end = 0;
};

}  // namespace kavrel::video
