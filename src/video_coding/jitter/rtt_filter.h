// The round-trip time to plan for: the largest one seen since it last jumped or drifted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kavrel::video {

class RttFilter {
 public:
  explicit RttFilter(int32_t traceId) : _traceId(traceId) {}

  void Reset() { *this = RttFilter(_traceId); }
  void Update(uint32_t rttMs);
  uint32_t RttMs() const { return _maximumMs; }

 private:
  /// Samples in a row that do not fit the statistics.
  struct Run {
    /// True when there are enough to believe them.
    bool Add(uint32_t rttMs) {
      samples[count++] = rttMs;
      return count == samples.size();
    }

    std::array<uint32_t, 5> samples{};
    size_t count = 0;
  };

  bool AcceptAfterJumpDetection(uint32_t rttMs);
  void DetectDrift(uint32_t rttMs);
  void RestartFrom(Run& run, const char* cause);

  int32_t _traceId;
  double _averageMs = 0;
  double _variance = 0;
  uint32_t _maximumMs = 0;
  uint32_t _weight = 1;  ///< how many samples the average stands for, the next included
  Run _jump;
  bool _jumpIsDown = false;
  Run _drift;
};

}  // namespace kavrel::video
