/*
 * Keeps a running average and variance of the samples, and the largest sample as the estimate that
 * callers read. Each sample is blended in first and judged afterwards: an outlier is taken out of
 * the average and variance again, but is gathered as evidence. Five such samples in a row restart
 * the filter from those five alone.
 */
#include "video_coding/receive/rtt_filter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/trace.h"

namespace kavrel::video {
namespace {

constexpr uint32_t kMaxRttMs = 3000;
constexpr uint32_t kMaxSampleCount = 35;
constexpr double kJumpDeviations = 2.5;
constexpr double kDriftDeviations = 3.5;

}  // namespace

void RttFilter::Update(uint32_t rttMs) {
  _started = _started || rttMs > 0;  // 0 is what a sender reports before it has measured
  if (!_started) return;
  rttMs = std::min(rttMs, kMaxRttMs);

  // The weight of the past grows with the count: at 1 it is 0, so the first sample becomes the
  // average outright; at the cap of 35 it stays 34/35.
  const double keep = (_sampleCount - 1.0) / _sampleCount;
  _sampleCount = std::min(_sampleCount + 1, kMaxSampleCount);
  const double oldAverageMs = _averageMs;
  const double oldVariance = _variance;
  _averageMs = keep * _averageMs + (1 - keep) * rttMs;
  _variance = keep * _variance + (1 - keep) * (rttMs - _averageMs) * (rttMs - _averageMs);
  _maxMs = std::max(_maxMs, rttMs);

  if (DetectJump(rttMs)) {
    DetectDrift(rttMs);
  } else {
    _averageMs = oldAverageMs;
    _variance = oldVariance;
  }
  Tracer(kTraceVideoCoding, _traceId)
      .Debug("RttFilter Update: sample=%u avgRtt=%f varRtt=%f maxRtt=%u", rttMs, _averageMs,
             _variance, _maxMs);
}

bool RttFilter::DetectJump(uint32_t rttMs) {
  const double fallMs = _averageMs - rttMs;
  if (std::abs(fallMs) <= kJumpDeviations * std::sqrt(_variance)) {
    _jump.count = 0;
    return true;
  }
  // Evidence must point one way: a rise after falls starts the count anew.
  if (_jumpingDown != (fallMs > 0)) _jump.count = 0;
  _jumpingDown = fallMs > 0;
  return Collect(_jump, rttMs, "jump");
}

void RttFilter::DetectDrift(uint32_t rttMs) {
  if (_maxMs - _averageMs > kDriftDeviations * std::sqrt(_variance)) {
    Collect(_drift, rttMs, "drift");
  } else {
    _drift.count = 0;
  }
}

bool RttFilter::Collect(Evidence& evidence, uint32_t rttMs, const char* kind) {
  auto& samples = evidence.samplesMs;
  samples[evidence.count++] = rttMs;
  if (evidence.count < samples.size()) return false;
  evidence.count = 0;
  _averageMs =
      std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
  _maxMs = std::ranges::max(samples);
  // The five samples count as five, so the next one weighs 1/6.
  _sampleCount = static_cast<uint32_t>(samples.size()) + 1;
  Tracer(kTraceVideoCoding, _traceId).Debug("Detected an RTT %s", kind);
  return true;
}

}  // namespace kavrel::video
