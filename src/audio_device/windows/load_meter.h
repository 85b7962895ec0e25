// Measures the share of real time that the engine's two callbacks take.
#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace kavrel {

inline int64_t PerformanceCounter() {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

/// Ticks a second; 0 on a system without a performance counter.
inline int64_t PerformanceFrequency() {
  LARGE_INTEGER frequency{};
  return QueryPerformanceFrequency(&frequency) ? frequency.QuadPart : 0;
}

/// Changed under the device lock; Percent needs no lock.
class LoadMeter {
 public:
  void AddPlayoutTime(int64_t ticks) { _playoutTicks += ticks; }
  void DropPlayoutTime() { _playoutTicks = 0; }
  void DropLoad() { _load = 0; }

  /// Once for each recorded block. With 100 blocks a second and this decay, the sum settles at the
  /// seconds spent in each second.
  void AddRecordingTime(int64_t ticks, int64_t ticksPerSecond) {
    constexpr float kDecay = 0.99F;
    _load = static_cast<float>(ticks + _playoutTicks) / static_cast<float>(ticksPerSecond) +
            kDecay * _load;
    _playoutTicks = 0;
  }

  uint16_t Percent() const {
    return static_cast<uint16_t>(std::clamp(_load * 100.0F, 0.0F, float{UINT16_MAX}));
  }

 private:
  int64_t _playoutTicks = 0;
  std::atomic<float> _load = 0;
};

}  // namespace kavrel
