// Trace lines waiting for the writer thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "orvane/trace.h"

namespace kavrel {

inline constexpr size_t kTraceLineSize = 256;

/// A line's text, without its end of line, has at most this many bytes.
inline constexpr size_t kMaxTraceText = kTraceLineSize - 2;

struct TraceLine {
  TraceLine(TraceLevel lineLevel, std::string_view lineText);

  std::string_view Text() const { return {text.data(), length}; }

  TraceLevel level;
  uint16_t length;
  std::array<char, kTraceLineSize> text;  ///< Terminated.
};

/// Its memory is reserved once. The owner locks around it.
class TraceQueue {
 public:
  static constexpr size_t kCapacity = 8000;
  static constexpr size_t kKeptWithoutSink = 2000;

  TraceQueue() { _lines.reserve(kCapacity); }

  /// When the queue is full, the new line is dropped if a sink will empty the queue, and otherwise
  /// the oldest ones are. A full queue ends with a warning that lines are missing.
  void AddMessageToList(TraceLevel level, std::string_view text, bool hasSink);

  std::span<const TraceLine> Lines() const { return _lines; }
  void Clear() { _lines.clear(); }

 private:
  std::vector<TraceLine> _lines;
};

}  // namespace kavrel
