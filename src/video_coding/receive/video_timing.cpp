/*
 * Maps a frame's timestamp to the local time at which to show it, and works back from there to how
 * long decoding may wait. IncomingTimestamp feeds the extrapolator; RenderTimeMs asks it for the
 * expected time and adds the current delay. Both UpdateCurrentDelay overloads steer that delay by
 * the larger of the target and the minimum total. The lock must be re-entrant, since they call
 * WantedDelay while holding it and TargetDelay takes it again.
 */
#include "video_coding/receive/video_timing.h"

#include <algorithm>

#include "platform/tick_counter.h"
#include "platform/wrapping.h"

namespace kavrel::video {
namespace {

constexpr int64_t kMaxChangeMsPerSecond = 100;
constexpr int64_t kMaxEarlyMs = 2000;

}  // namespace

VideoTiming::VideoTiming(int32_t traceId, const VideoTiming* master)
    : _trace(kTraceVideoCoding, traceId),
      _master(master == nullptr),
      _extrapolator(master
                        ? master->_extrapolator
                        : std::make_shared<TimestampExtrapolator>(traceId, TickCounter::NowMs())) {}

void VideoTiming::Reset() {
  ScopedLock lock(*_lock);
  // A shared extrapolator is reset for every timing that uses it, not just for this one.
  _extrapolator->Reset(TickCounter::NowMs());
  _codecTimer.Reset();
  // The render delay goes back to 10 ms and the current delay to 0, from which the next timestamp
  // update jumps straight to the wanted delay.
  _delays = {};
}

void VideoTiming::ResetDecodeTime() {
  ScopedLock lock(*_lock);
  _codecTimer.Reset();
}

void VideoTiming::SetRenderDelay(uint32_t delayMs) {
  ScopedLock lock(*_lock);
  _delays.renderMs = delayMs;
}

void VideoTiming::SetMinimumTotalDelay(uint32_t delayMs) {
  ScopedLock lock(*_lock);
  _delays.minimumTotalMs = delayMs;
}

void VideoTiming::SetRequiredDelay(uint32_t delayMs) {
  ScopedLock lock(*_lock);
  if (_master && delayMs != _delays.requiredMs) {
    _trace.Debug("Desired jitter buffer level: %u ms", delayMs);
  }
  _delays.requiredMs = delayMs;
}

uint32_t VideoTiming::TargetDelay() const {
  ScopedLock lock(*_lock);
  // Summed in 64 bits, so that large delays saturate and do not wrap to a small target.
  return SaturateTo<uint32_t>(int64_t{_delays.requiredMs} + _delays.renderMs +
                              _codecTimer.RequiredDecodeTimeMs());
}

// The caller holds the lock, because the minimum is read outside the one that TargetDelay takes.
uint32_t VideoTiming::WantedDelay() const {
  return std::max(TargetDelay(), _delays.minimumTotalMs);
}

int64_t VideoTiming::LatestDecodeStart(int64_t renderTimeMs) const {
  return renderTimeMs - _delays.renderMs - _codecTimer.RequiredDecodeTimeMs();
}

void VideoTiming::UpdateCurrentDelay(uint32_t frameTimestamp) {
  ScopedLock lock(*_lock);
  const int64_t wantedMs = WantedDelay();
  const int64_t currentMs = _delays.currentMs;
  int64_t changeMs = wantedMs - currentMs;
  // A current delay of 0 counts as not yet set and takes the wanted value at once. After that,
  // frames 33 ms apart allow 100 * 33 / 1000 = 3 ms of change; under 10 ms of media time, or an
  // older timestamp, allows none.
  if (currentMs != 0 && changeMs != 0) {
    const int64_t allowedMs = kMaxChangeMsPerSecond *
                              WrapDiff32(frameTimestamp, _delays.lastStepTimestamp) /
                              (int64_t{1000} * kVideoTicksPerMs);
    // The timestamp is not taken, so that short intervals add up to a step.
    if (allowedMs <= 0) return;
    changeMs = std::clamp(changeMs, -allowedMs, allowedMs);
  }
  _delays.currentMs = static_cast<uint32_t>(currentMs + changeMs);
  _delays.lastStepTimestamp = frameTimestamp;
}

void VideoTiming::UpdateCurrentDelay(int64_t renderTimeMs, int64_t actualDecodeTimeMs) {
  ScopedLock lock(*_lock);
  const int64_t lateMs = actualDecodeTimeMs - LatestDecodeStart(renderTimeMs);
  if (lateMs < 0) return;
  // With a delay of 40 ms, a frame 15 ms late and 50 ms wanted, the result is 50, not 55.
  _delays.currentMs = std::min(WantedDelay(), SaturateTo<uint32_t>(_delays.currentMs + lateMs));
}

int32_t VideoTiming::StopDecodeTimer(uint32_t timestamp, int64_t startMs, int64_t nowMs) {
  ScopedLock lock(*_lock);
  // Read before the timer stops, so that the trace shows the maximum from before this frame.
  const int32_t previousMaximumMs = _codecTimer.RequiredDecodeTimeMs();
  const int32_t durationMs = _codecTimer.StopTimer(startMs, nowMs);
  if (durationMs < 0) {
    _trace.Error("Codec timer error: %d", durationMs);
    return durationMs;
  }
  if (_master) {
    _trace.Debug("Frame decoded: timeStamp=%u decTime=%d maxDecTime=%d, at %u", timestamp,
                 durationMs, previousMaximumMs, WrapTo<uint32_t>(nowMs));
  }
  return kVideoOk;
}

void VideoTiming::IncomingTimestamp(uint32_t timestamp, int64_t lastPacketTimeMs) {
  // The lock is left alone here: it belongs to this object, while the extrapolator may be shared
  // with timings that have locks of their own.
  _extrapolator->Update(lastPacketTimeMs, timestamp, _master);
}

int64_t VideoTiming::RenderTimeMs(uint32_t frameTimestamp, int64_t nowMs) const {
  ScopedLock lock(*_lock);
  const int64_t expectedMs = _extrapolator->ExtrapolateLocalTime(frameTimestamp);
  // With `nowMs` at 1000, an expected time of 3000 still passes and 3001 is refused.
  if (expectedMs > nowMs + kMaxEarlyMs) {
    if (_master) _trace.Debug("Timestamp arrived 2 seconds early, reset statistics");
    return -1;
  }
  if (_master) {
    _trace.Debug("ExtrapolateLocalTime(%u)=%u ms", frameTimestamp, WrapTo<uint32_t>(expectedMs));
  }
  // While the extrapolator has no answer, the present stands in for the expected time, so the
  // frame waits just the current delay.
  const int64_t renderTimeMs =
      (expectedMs == TimestampExtrapolator::kUnknown ? nowMs : expectedMs) + _delays.currentMs;
  if (_master && renderTimeMs >= 0) {
    _trace.Debug(
        "Render frame %u at %u. Render delay %u, required delay %u, max decode time %d, min total "
        "delay %u",
        frameTimestamp, WrapTo<uint32_t>(renderTimeMs), _delays.renderMs, _delays.requiredMs,
        _codecTimer.RequiredDecodeTimeMs(), _delays.minimumTotalMs);
  }
  return renderTimeMs;
}

uint32_t VideoTiming::MaxWaitingTime(int64_t renderTimeMs, int64_t nowMs) const {
  ScopedLock lock(*_lock);
  // For a render time of 1000 with 10 ms of rendering and 20 ms of decoding, decoding must start
  // by 970; at 900 that leaves 70 ms. A start that has already passed gives 0.
  return SaturateTo<uint32_t>(LatestDecodeStart(renderTimeMs) - nowMs);
}

}  // namespace kavrel::video
