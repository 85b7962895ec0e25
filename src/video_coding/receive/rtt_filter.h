// A cautious estimate of the round-trip time: the largest sample since it last jumped or drifted.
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
  uint32_t RttMs() const { return _maxMs; }

 private:
  /// Consecutive samples that suggest a lasting change.
  struct Evidence {
    std::array<uint32_t, 5> samplesMs{};
    size_t count = 0;
  };

  /// False while the sample may be a mere outlier.
  bool DetectJump(uint32_t rttMs);
  void DetectDrift(uint32_t rttMs);
  /// Restarts the filter from the evidence once there is enough of it.
  bool Collect(Evidence& evidence, uint32_t rttMs, const char* kind);

  int32_t _traceId;
  double _averageMs = 0;
  double _variance = 0;
  uint32_t _maxMs = 0;
  uint32_t _sampleCount = 1;
  bool _started = false;
  bool _jumpingDown = false;
  Evidence _jump;
  Evidence _drift;
};

}  // namespace kavrel::video
