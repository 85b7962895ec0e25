// Maps RTP timestamps to the local time at which their frames are expected to be complete: a
// straight line, fitted by recursive least squares, that follows the sender's clock.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rw_lock.h"
#include "platform/trace.h"
#include "video_coding/video_frame.h"

namespace kavrel::video {

/// Any thread may call.
class TimestampExtrapolator {
 public:
  static constexpr int64_t kUnknown = -1;

  TimestampExtrapolator(int32_t traceId, int64_t nowMs) : _trace(kTraceVideoCoding, traceId) {
    Reset(nowMs);
  }

  void Reset(int64_t nowMs);
  /// The frame with `timestamp` was complete at `timeMs`.
  void Update(int64_t timeMs, uint32_t timestamp, bool trace);
  /// kUnknown before the first update.
  int64_t ExtrapolateLocalTime(uint32_t timestamp) const;

 private:
  static constexpr double kUnknownOffsetVariance = 1e10;

  /// ticks = ticksPerMs × milliseconds + offsetTicks, each counted from the stream's start.
  struct Line {
    void Fit(double elapsedMs, double residualTicks);

    double ticksPerMs = kVideoTicksPerMs;
    double offsetTicks = 0;
    double covariance[2][2] = {{1, 0}, {0, kUnknownOffsetVariance}};
  };

  struct Stream {
    int64_t startMs = 0;
    int64_t previousMs = 0;
    uint32_t previousTimestamp = 0;
    int64_t previousTicks = 0;  ///< since the first timestamp, through any wraps
    uint32_t frames = 0;        ///< counts only to the end of the start-up
    double earlyTicks = 0;      ///< the two sums of the change detector
    double lateTicks = 0;
    Line line;
  };

  bool DelayChanged(double residualTicks, bool trace);

  Tracer _trace;
  const std::unique_ptr<RWLock> _lock = RWLock::Create();
  Stream _stream;
};

}  // namespace kavrel::video
