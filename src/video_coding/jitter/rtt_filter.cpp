/*
 * Keeps a running mean and variance of round-trip times to judge whether the remembered maximum
 * still holds. Each sample is entered first and then tested; an outlier is taken out again, while
 * a run of outliers in one direction, or of samples far below the maximum, restarts the statistics
 * from that run.
 */
#include "video_coding/jitter/rtt_filter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/trace.h"

namespace kavrel::video {
namespace {

constexpr uint32_t kMaxRttMs = 3000;
constexpr uint32_t kMaxWeight = 35;
constexpr double kJumpDeviations = 2.5;
constexpr double kDriftDeviations = 3.5;

}  // namespace

void RttFilter::Update(uint32_t rttMs) {
  // Before the first report, 0 only means that nothing has been measured.
  if (rttMs == 0 && _weight == 1) return;
  rttMs = std::min(rttMs, kMaxRttMs);

  // Weight 1 keeps nothing, so the first sample becomes the average with variance 0.
  const double kept = static_cast<double>(_weight - 1) / _weight;
  _weight = std::min(_weight + 1, kMaxWeight);
  const double oldAverageMs = _averageMs;
  const double oldVariance = _variance;
  _averageMs = kept * _averageMs + (1 - kept) * rttMs;
  _variance = kept * _variance + (1 - kept) * (rttMs - _averageMs) * (rttMs - _averageMs);
  _maximumMs = std::max(_maximumMs, rttMs);

  if (AcceptAfterJumpDetection(rttMs)) {
    DetectDrift(rttMs);
  } else {
    // Only the mean and variance are rolled back; the maximum keeps a high outlier at once.
    _averageMs = oldAverageMs;
    _variance = oldVariance;
  }
  Tracer(kTraceVideoCoding, _traceId)
      .Debug("RttFilter Update: sample=%u avgRtt=%f varRtt=%f maxRtt=%u", rttMs, _averageMs,
             _variance, _maximumMs);
}

// An outlier stays out of the statistics until enough have followed it in the same direction.
bool RttFilter::AcceptAfterJumpDetection(uint32_t rttMs) {
  if (std::abs(_averageMs - rttMs) <= kJumpDeviations * std::sqrt(_variance)) {
    _jump.count = 0;
    return true;
  }
  const bool down = rttMs < _averageMs;
  // Outliers in opposite directions do not add up to one jump.
  if (down != _jumpIsDown) _jump.count = 0;
  _jumpIsDown = down;
  if (!_jump.Add(rttMs)) return false;
  RestartFrom(_jump, "jump");
  return true;
}

void RttFilter::DetectDrift(uint32_t rttMs) {
  if (_maximumMs - _averageMs <= kDriftDeviations * std::sqrt(_variance)) {
    _drift.count = 0;
  } else if (_drift.Add(rttMs)) {
    RestartFrom(_drift, "drift");
  }
}

void RttFilter::RestartFrom(Run& run, const char* cause) {
  const auto count = static_cast<uint32_t>(run.samples.size());
  _averageMs = std::accumulate(run.samples.begin(), run.samples.end(), 0.0) / count;
  _maximumMs = std::ranges::max(run.samples);
  // Five samples stand behind the new average, so the next one counts for a sixth.
  _weight = count + 1;
  run.count = 0;
  Tracer(kTraceVideoCoding, _traceId).Debug("Detected an RTT %s", cause);
}

}  // namespace kavrel::video
