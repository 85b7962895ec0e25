// Maps a stream's 90 kHz timestamps to local time, by a least-squares line through their arrivals.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/rw_lock.h"
#include "platform/trace.h"

namespace kavrel::video {

/// Any thread may call any operation.
class TimestampExtrapolator {
 public:
  explicit TimestampExtrapolator(int32_t traceId);

  void Reset();
  void Update(int64_t arrivalMs, uint32_t timestamp, bool trace);
  /// When a frame of that timestamp is expected to arrive; none before the first update.
  std::optional<int64_t> ExtrapolateLocalTime(uint32_t timestamp) const;

 private:
  /// ticks since the first timestamp = ticksPerMs * ms since the start + offsetTicks
  struct Line {
    static constexpr double kUnknownOffsetVariance = 1e10;

    double ticksPerMs = 90;
    double offsetTicks = 0;
    double covariance[2][2] = {{1, 0}, {0, kUnknownOffsetVariance}};

    void Fit(double timeMs, double residualTicks);
  };

  struct State {
    int64_t startMs = 0;
    int64_t previousMs = 0;
    uint32_t previousTimestamp = 0;
    int64_t previousTicks = 0;  // since the first timestamp, across wraps
    uint32_t updates = 0;       // counts only as far as start-up needs
    Line line;
    double earlySum = 0;  // of the residuals, in ticks
    double lateSum = 0;

    int64_t TicksOf(uint32_t timestamp) const;
  };

  void Restart();
  bool DetectDelayChange(double residualTicks, bool trace);

  const Tracer _trace;
  const std::unique_ptr<RWLock> _lock = RWLock::Create();
  State _state;
};

}  // namespace kavrel::video
