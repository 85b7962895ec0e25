#include "video_coding/receive/video_timing.h"

#include <algorithm>

#include "video_coding/video_frame.h"

namespace kavrel::video {
namespace {

constexpr int64_t kMaxChangeMsPerSecond = 100;
constexpr int64_t kMaxLeadMs = 2000;

constexpr uint32_t Traced(int64_t ms) { return WrapTo<uint32_t>(ms); }

}  // namespace

void VideoTiming::Reset() {
  ScopedLock lock(*_lock);
  _extrapolator.Reset();
  _codecTimer.Reset();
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
  if (_master && delayMs != _delays.requiredMs)
    _trace.Debug("Desired jitter buffer level: %u ms", delayMs);
  _delays.requiredMs = delayMs;
}

void VideoTiming::UpdateCurrentDelay(uint32_t frameTimestamp) {
  ScopedLock lock(*_lock);
  const int64_t targetMs = TotalTargetMs();
  if (_delays.currentMs == 0) {
    _delays.currentMs = targetMs;
  } else if (_delays.currentMs != targetMs) {
    const int64_t allowedMs = kMaxChangeMsPerSecond *
                              WrapDiff32(frameTimestamp, _delays.previousTimestamp) /
                              (int64_t{kVideoTicksPerMs} * 1000);
    if (allowedMs <= 0) return;  // the timestamp stays, so that small steps add up
    _delays.currentMs += std::clamp(targetMs - _delays.currentMs, -allowedMs, allowedMs);
  }
  _delays.previousTimestamp = frameTimestamp;
}

void VideoTiming::UpdateCurrentDelay(int64_t renderTimeMs, int64_t actualDecodeTimeMs) {
  ScopedLock lock(*_lock);
  const int64_t lateMs = actualDecodeTimeMs - (renderTimeMs - LeadTimeMs());
  if (lateMs >= 0) _delays.currentMs = std::min(TotalTargetMs(), _delays.currentMs + lateMs);
}

int32_t VideoTiming::StopDecodeTimer(uint32_t timestamp, int64_t startMs, int64_t nowMs) {
  ScopedLock lock(*_lock);
  const int32_t maxDecodeMs = _codecTimer.RequiredDecodeTimeMs();
  const int32_t decodeMs = _codecTimer.StopTimer(startMs, nowMs);
  if (decodeMs < 0) {
    _trace.Error("Codec timer error: %d", decodeMs);
    return decodeMs;
  }
  if (_master)
    _trace.Debug("Frame decoded: timeStamp=%u decTime=%d maxDecTime=%d, at %u", timestamp, decodeMs,
                 maxDecodeMs, Traced(nowMs));
  return kVideoOk;
}

void VideoTiming::IncomingTimestamp(uint32_t timestamp, int64_t lastPacketTimeMs) {
  _extrapolator.Update(lastPacketTimeMs, timestamp, _master);
}

std::optional<int64_t> VideoTiming::RenderTimeMs(uint32_t frameTimestamp, int64_t nowMs) const {
  ScopedLock lock(*_lock);
  const int64_t arrivalMs = _extrapolator.ExtrapolateLocalTime(frameTimestamp).value_or(nowMs);
  if (arrivalMs - nowMs > kMaxLeadMs) {
    if (_master) _trace.Debug("Timestamp arrived 2 seconds early, reset statistics");
    return std::nullopt;
  }
  const int64_t renderTimeMs = arrivalMs + _delays.currentMs;
  if (_master) {
    _trace.Debug("ExtrapolateLocalTime(%u)=%u ms", frameTimestamp, Traced(arrivalMs));
    _trace.Debug(
        "Render frame %u at %u. Render delay %u, required delay %u, max decode time %d, min total "
        "delay %u",
        frameTimestamp, Traced(renderTimeMs), Traced(_delays.renderMs), Traced(_delays.requiredMs),
        _codecTimer.RequiredDecodeTimeMs(), Traced(_delays.minimumTotalMs));
  }
  return renderTimeMs;
}

uint32_t VideoTiming::MaxWaitingTime(int64_t renderTimeMs, int64_t nowMs) const {
  ScopedLock lock(*_lock);
  return SaturateTo<uint32_t>(renderTimeMs - LeadTimeMs() - nowMs);
}

uint32_t VideoTiming::TargetDelay() const {
  ScopedLock lock(*_lock);
  return SaturateTo<uint32_t>(_delays.requiredMs + LeadTimeMs());
}

}  // namespace kavrel::video
