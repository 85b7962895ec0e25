// The bit rate over a sliding window of two seconds. Its owner locks it.
#pragma once

#include <cstdint>
#include <deque>

namespace kavrel {

class RateWindow {
 public:
  void Init();
  void Update(uint32_t bytes, int64_t nowMs);
  uint32_t BitRate(int64_t nowMs);

 private:
  /// One for each millisecond with traffic, so that a flood of packets cannot grow the list.
  struct Sample {
    uint64_t bytes = 0;
    int64_t timeMs = 0;
  };

  void DropOldSamples(int64_t nowMs);

  std::deque<Sample> _samples;
  uint64_t _bytesInWindow = 0;
};

}  // namespace kavrel
