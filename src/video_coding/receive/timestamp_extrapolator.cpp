#include "video_coding/receive/timestamp_extrapolator.h"

#include <algorithm>
#include <cmath>

#include "platform/tick_counter.h"
#include "platform/wrapping.h"
#include "video_coding/video_frame.h"

namespace kavrel::video {
namespace {

constexpr int64_t kMaxSilenceMs = 10000;
constexpr uint32_t kStartupUpdates = 2;
constexpr double kMinTicksPerMs = 0.001;

// A cumulative-sum test: residuals beyond the drift add up until they raise the alarm.
constexpr double kMaxResidualTicks = 7000;
constexpr double kDriftTicks = 6600;
constexpr double kAlarmTicks = 60000;

int64_t RoundMs(double ms) { return SaturateTo<int32_t>(std::floor(ms + 0.5)); }

}  // namespace

void TimestampExtrapolator::Line::Fit(double timeMs, double residualTicks) {
  auto& p = covariance;
  const double slopeTerm = p[0][0] * timeMs + p[0][1];
  const double offsetTerm = p[1][0] * timeMs + p[1][1];
  const double divisor = 1 + timeMs * slopeTerm + offsetTerm;
  const double slopeGain = slopeTerm / divisor;
  const double offsetGain = offsetTerm / divisor;
  ticksPerMs += slopeGain * residualTicks;
  offsetTicks += offsetGain * residualTicks;
  for (const int column : {0, 1}) {
    const double observed = timeMs * p[0][column] + p[1][column];
    p[0][column] -= slopeGain * observed;
    p[1][column] -= offsetGain * observed;
  }
}

int64_t TimestampExtrapolator::State::TicksOf(uint32_t timestamp) const {
  return updates == 0 ? 0 : previousTicks + WrapDiff32(timestamp, previousTimestamp);
}

TimestampExtrapolator::TimestampExtrapolator(int32_t traceId) : _trace(kTraceVideoCoding, traceId) {
  Restart();
}

void TimestampExtrapolator::Reset() {
  ScopedExclusiveLock lock(*_lock);
  Restart();
}

void TimestampExtrapolator::Restart() {
  const int64_t nowMs = TickCounter::NowMs();
  _state = {.startMs = nowMs, .previousMs = nowMs};
}

void TimestampExtrapolator::Update(int64_t arrivalMs, uint32_t timestamp, bool trace) {
  ScopedExclusiveLock lock(*_lock);
  if (arrivalMs - _state.previousMs > kMaxSilenceMs) Restart();
  _state.previousMs = arrivalMs;
  _state.previousTicks = _state.TicksOf(timestamp);
  _state.previousTimestamp = timestamp;

  Line& line = _state.line;
  const auto timeMs = static_cast<double>(arrivalMs - _state.startMs);
  if (_state.updates == 0) line.offsetTicks = -line.ticksPerMs * timeMs;
  const double residualTicks =
      static_cast<double>(_state.previousTicks) - timeMs * line.ticksPerMs - line.offsetTicks;
  if (DetectDelayChange(residualTicks, trace) && _state.updates >= kStartupUpdates) {
    line.covariance[1][1] = Line::kUnknownOffsetVariance;  // lets the offset jump to the new delay
  }
  line.Fit(timeMs, residualTicks);
  _state.updates = std::min(_state.updates + 1, kStartupUpdates);
  if (trace)
    _trace.Debug("w[0]=%f w[1]=%f ts=%u tMs=%u", line.ticksPerMs, line.offsetTicks, timestamp,
                 SaturateTo<uint32_t>(timeMs));
}

bool TimestampExtrapolator::DetectDelayChange(double residualTicks, bool trace) {
  const double limited = std::clamp(residualTicks, -kMaxResidualTicks, kMaxResidualTicks);
  _state.earlySum = std::max(0.0, _state.earlySum + limited - kDriftTicks);
  _state.lateSum = std::min(0.0, _state.lateSum + limited + kDriftTicks);
  const bool alarm = _state.earlySum > kAlarmTicks || _state.lateSum < -kAlarmTicks;
  if (trace) _trace.Debug("g1=%f g2=%f alarm=%d", _state.earlySum, _state.lateSum, alarm);
  if (alarm) _state.earlySum = _state.lateSum = 0;
  return alarm;
}

std::optional<int64_t> TimestampExtrapolator::ExtrapolateLocalTime(uint32_t timestamp) const {
  ScopedSharedLock lock(*_lock);
  if (_state.updates == 0) return std::nullopt;
  const auto ticks = static_cast<double>(_state.TicksOf(timestamp));
  if (_state.updates < kStartupUpdates)
    return _state.previousMs + RoundMs(ticks / kVideoTicksPerMs);
  if (_state.line.ticksPerMs < kMinTicksPerMs) return _state.startMs;
  return _state.startMs + RoundMs((ticks - _state.line.offsetTicks) / _state.line.ticksPerMs);
}

}  // namespace kavrel::video
