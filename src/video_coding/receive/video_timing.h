// When a received frame is to be shown, and so how long decoding may wait for it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/critical_section.h"
#include "platform/trace.h"
#include "video_coding/receive/codec_timer.h"
#include "video_coding/receive/timestamp_extrapolator.h"

namespace kavrel::video {

/// Any thread may call.
class VideoTiming {
 public:
  /// A timing with a `master` shares that one's extrapolator and leaves the tracing to it.
  explicit VideoTiming(int32_t traceId, const VideoTiming* master = nullptr);

  /// Also forgets the delays that were set.
  void Reset();
  void ResetDecodeTime();

  void SetRenderDelay(uint32_t delayMs);
  void SetMinimumTotalDelay(uint32_t delayMs);
  /// What the jitter buffer needs.
  void SetRequiredDelay(uint32_t delayMs);
  /// Jitter, decoding and rendering together, in milliseconds.
  uint32_t TargetDelay() const;

  /// Moves the delay towards its target, by no more than a tenth of the media time that passed.
  void UpdateCurrentDelay(uint32_t frameTimestamp);
  /// Raises the delay at once, as far as its target, by the time that a frame's decoding is late.
  void UpdateCurrentDelay(int64_t renderTimeMs, int64_t actualDecodeTimeMs);

  /// Negative if `nowMs` is before `startMs`.
  [[nodiscard]] int32_t StopDecodeTimer(uint32_t timestamp, int64_t startMs, int64_t nowMs);
  void IncomingTimestamp(uint32_t timestamp, int64_t lastPacketTimeMs);

  /// Negative for a timestamp that lies implausibly far from the stream.
  int64_t RenderTimeMs(uint32_t frameTimestamp, int64_t nowMs) const;
  uint32_t MaxWaitingTime(int64_t renderTimeMs, int64_t nowMs) const;

 private:
  struct Delays {
    uint32_t renderMs = 10;
    uint32_t minimumTotalMs = 0;
    uint32_t requiredMs = 0;
    uint32_t currentMs = 0;
    uint32_t lastStepTimestamp = 0;
  };

  uint32_t WantedDelay() const;
  int64_t LatestDecodeStart(int64_t renderTimeMs) const;

  Tracer _trace;
  const bool _master;
  const std::shared_ptr<TimestampExtrapolator> _extrapolator;
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  CodecTimer _codecTimer;
  Delays _delays;
};

}  // namespace kavrel::video
