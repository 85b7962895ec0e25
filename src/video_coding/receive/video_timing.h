// Decides when a received frame is to be shown, and so how long the decoder may wait for it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/critical_section.h"
#include "platform/trace.h"
#include "video_coding/receive/codec_timer.h"
#include "video_coding/receive/timestamp_extrapolator.h"

namespace kavrel::video {

/// Any thread may call any operation. Times are in ms on the TickCounter clock.
class VideoTiming {
 public:
  /// The timings of one stream share its extrapolator. Only the `master` traces every frame.
  VideoTiming(int32_t traceId, TimestampExtrapolator& extrapolator, bool master)
      : _trace(kTraceVideoCoding, traceId), _master(master), _extrapolator(extrapolator) {}

  void Reset();
  void ResetDecodeTime();
  void SetRenderDelay(uint32_t delayMs);
  void SetMinimumTotalDelay(uint32_t delayMs);
  /// What the jitter buffer needs.
  void SetRequiredDelay(uint32_t delayMs);

  /// Moves the delay towards its target by at most 100 ms per second of media, which goes
  /// unnoticed.
  void UpdateCurrentDelay(uint32_t frameTimestamp);
  /// Takes up at once the time by which a frame came late to the decoder, as far as the target.
  void UpdateCurrentDelay(int64_t renderTimeMs, int64_t actualDecodeTimeMs);
  int32_t StopDecodeTimer(uint32_t timestamp, int64_t startMs, int64_t nowMs);
  void IncomingTimestamp(uint32_t timestamp, int64_t lastPacketTimeMs);

  /// None for a timestamp that is implausibly far ahead.
  std::optional<int64_t> RenderTimeMs(uint32_t frameTimestamp, int64_t nowMs) const;
  uint32_t MaxWaitingTime(int64_t renderTimeMs, int64_t nowMs) const;
  uint32_t TargetDelay() const;

 private:
  struct Delays {
    int64_t renderMs = 10;
    int64_t minimumTotalMs = 0;
    int64_t requiredMs = 0;
    int64_t currentMs = 0;
    uint32_t previousTimestamp = 0;
  };

  /// How long before its render time a frame must reach the decoder.
  int64_t LeadTimeMs() const { return _delays.renderMs + _codecTimer.RequiredDecodeTimeMs(); }
  int64_t TotalTargetMs() const { return std::max<int64_t>(TargetDelay(), _delays.minimumTotalMs); }

  const Tracer _trace;
  const bool _master;
  TimestampExtrapolator& _extrapolator;
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  CodecTimer _codecTimer;
  Delays _delays;
};

}  // namespace kavrel::video
