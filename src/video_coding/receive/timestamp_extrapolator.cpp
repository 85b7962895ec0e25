/*
 * Turns RTP timestamps into a tick count that runs on through wraps, and fits a line of ticks
 * against milliseconds to it. Update() measures how far a frame lies from the line, lets
 * DelayChanged() judge that residual, and then corrects the line; ExtrapolateLocalTime() reads the
 * line backwards, from ticks to time. The stream is shared under _lock, which updates take
 * exclusively and lookups take shared.
 */
#include "video_coding/receive/timestamp_extrapolator.h"

#include <algorithm>

#include "platform/tick_counter.h"
#include "video_coding/rounding.h"

namespace kavrel::video {
namespace {

constexpr int64_t kMaxSilenceMs = 10000;
constexpr uint32_t kStartUpFrames = 2;
constexpr double kMinTicksPerMs = 0.001;

// The change detector sums how far residuals exceed the drift, each cut off at the maximum error.
constexpr double kAlarmTicks = 60000;
constexpr double kDriftTicks = 6600;
constexpr double kMaxErrorTicks = 7000;

}  // namespace

void TimestampExtrapolator::Line::Fit(double elapsedMs, double residualTicks) {
  auto& p = covariance;
  // How far each coefficient moves depends on its variance: at 0 ms with the initial covariance
  // the gains are 0 and almost 1, so nearly the whole residual goes into the offset.
  double gain[2] = {p[0][0] * elapsedMs + p[0][1], p[1][0] * elapsedMs + p[1][1]};
  const double scale = 1 + elapsedMs * gain[0] + gain[1];
  for (double& value : gain) value /= scale;
  ticksPerMs += gain[0] * residualTicks;
  offsetTicks += gain[1] * residualTicks;
  for (const int column : {0, 1}) {
    const double projected = elapsedMs * p[0][column] + p[1][column];
    for (const int row : {0, 1}) p[row][column] -= gain[row] * projected;
  }
}

void TimestampExtrapolator::Reset(int64_t nowMs) {
  ScopedExclusiveLock lock(*_lock);
  _stream = {.startMs = nowMs, .previousMs = nowMs};
}

void TimestampExtrapolator::Update(int64_t timeMs, uint32_t timestamp, bool trace) {
  ScopedExclusiveLock lock(*_lock);
  if (timeMs - _stream.previousMs > kMaxSilenceMs) {
    const int64_t nowMs = TickCounter::NowMs();
    _stream = {.startMs = nowMs, .previousMs = nowMs};
  } else {
    _stream.previousMs = timeMs;
  }

  Line& line = _stream.line;
  const auto elapsedMs = static_cast<double>(timeMs - _stream.startMs);
  if (_stream.frames == 0) {
    // Puts the line through the first frame, whose residual is thus 0.
    line.offsetTicks = -line.ticksPerMs * elapsedMs;
  } else {
    _stream.previousTicks += WrapDiff32(timestamp, _stream.previousTimestamp);
  }
  _stream.previousTimestamp = timestamp;

  const double residualTicks =
      static_cast<double>(_stream.previousTicks) - elapsedMs * line.ticksPerMs - line.offsetTicks;
  // DelayChanged() stands first so that its sums also take in the start-up frames, whose alarm is
  // ignored.
  if (DelayChanged(residualTicks, trace) && _stream.frames >= kStartUpFrames) {
    line.covariance[1][1] = kUnknownOffsetVariance;  // lets the offset jump to the new delay
  }
  line.Fit(elapsedMs, residualTicks);
  _stream.frames = std::min(_stream.frames + 1, kStartUpFrames);
  if (trace) {
    _trace.Debug("w[0]=%f w[1]=%f ts=%u tMs=%u", line.ticksPerMs, line.offsetTicks, timestamp,
                 WrapTo<uint32_t>(timeMs - _stream.startMs));
  }
}

bool TimestampExtrapolator::DelayChanged(double residualTicks, bool trace) {
  const double error = std::clamp(residualTicks, -kMaxErrorTicks, kMaxErrorTicks);
  double& early = _stream.earlyTicks;
  double& late = _stream.lateTicks;
  // A residual within 6600 ticks moves both sums towards 0. Beyond that a sum grows by at most
  // 7000 - 6600 = 400 per frame, so an alarm takes at least 151 frames.
  early = std::max(early + error - kDriftTicks, 0.0);
  late = std::min(late + error + kDriftTicks, 0.0);
  const bool alarm = early > kAlarmTicks || late < -kAlarmTicks;
  if (trace) _trace.Debug("g1=%f g2=%f alarm=%d", early, late, alarm);
  if (alarm) early = late = 0;
  return alarm;
}

int64_t TimestampExtrapolator::ExtrapolateLocalTime(uint32_t timestamp) const {
  ScopedSharedLock lock(*_lock);
  if (_stream.frames == 0) return kUnknown;
  // Measured from the last update, so that a wrap that has not been seen yet does no harm.
  const double aheadTicks = WrapDiff32(timestamp, _stream.previousTimestamp);
  // One frame gives no slope yet, so the nominal rate is applied from that frame's time.
  if (_stream.frames < kStartUpFrames) {
    return _stream.previousMs + RoundTo<int32_t>(aheadTicks / kVideoTicksPerMs);
  }
  const Line& line = _stream.line;
  // Dividing by a slope near zero would throw the result far off, so the start time stands in.
  if (line.ticksPerMs < kMinTicksPerMs) return _stream.startMs;
  const double ticks = static_cast<double>(_stream.previousTicks) + aheadTicks;
  return RoundTo<int64_t>(static_cast<double>(_stream.startMs) +
                          (ticks - line.offsetTicks) / line.ticksPerMs);
}

}  // namespace kavrel::video
