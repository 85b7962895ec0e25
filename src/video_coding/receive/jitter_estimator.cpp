/*
 * Turns the delay and size of successive frames into a waiting time. Each sample first updates the
 * size statistics, then is compared with the delay that the channel model predicts for its change
 * in size. The difference feeds the noise statistics and, unless it is an outlier or unsuitable,
 * corrects the model. The estimate combines the model's delay for an unusually large frame with a
 * margin for noise, and adds round trips after repeated retransmissions. Nothing here locks, so
 * the caller must serialise the calls.
 */
#include "video_coding/receive/jitter_estimator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/trace.h"

namespace kavrel::video {
namespace {

constexpr uint32_t kStartupSizes = 5;
constexpr uint32_t kStartupSamples = 30;
constexpr double kSizeAveraging = 0.97;
constexpr double kMaximumSizeDecay = 0.9999;
// Once this is reached, each new sample weighs 1/400.
constexpr uint32_t kMaxNoiseCount = 400;
constexpr double kDelayOutlierDeviations = 15;
constexpr double kSizeOutlierDeviations = 3;
constexpr double kSlopeProcessNoise = 2.5e-10;
constexpr double kOffsetProcessNoise = 1e-10;
// Keeps the slope positive, so a larger frame is never predicted to arrive faster.
constexpr double kMinMsPerByte = 1e-6;
/// Covers 99 % of Gaussian jitter, less what a viewer does not notice.
constexpr double kNoiseDeviations = 2.33;
constexpr double kNoiseOffsetMs = 30;
constexpr double kMaxEstimateMs = 10000;
constexpr uint32_t kNackLimit = 3;

constexpr double Square(double value) { return value * value; }

}  // namespace

void JitterEstimator::FrameSizes::Add(double bytes, bool incomplete) {
  if (startupCount < kStartupSizes) {
    startupSum += bytes;
    ++startupCount;
  } else if (startupCount == kStartupSizes) {
    // Runs once, on the sixth size: the sum is divided by 5 and the count then moves to 6, past
    // both branches.
    average = startupSum / startupCount++;
  }
  if (!incomplete || bytes > average) {
    const double newAverage = kSizeAveraging * average + (1 - kSizeAveraging) * bytes;
    // With average 1000 and variance 100 the limit is 1020. A frame of 1015 bytes moves the
    // average to 1000.45; one of 1100 leaves it alone but raises the variance to about 379.
    if (bytes < average + 2 * std::sqrt(variance))
      average = newAverage;  // key frames stay out of it
    variance = std::max(
        1.0, kSizeAveraging * variance + (1 - kSizeAveraging) * Square(bytes - newAverage));
  }
  // Follows a larger frame at once and otherwise shrinks by 0.01 % per frame.
  maximum = std::max(kMaximumSizeDecay * maximum, bytes);
}

void JitterEstimator::Noise::Add(double deviationMs, bool incomplete) {
  // The first sample has a count of 1 and so replaces the initial values entirely: a deviation of
  // 3 ms gives mean 3 and variance 9.
  const double keep = (count - 1.0) / count;
  count = std::min(count + 1, kMaxNoiseCount);
  const double newVariance = keep * variance + (1 - keep) * Square(deviationMs - meanMs);
  if (!incomplete || newVariance > variance) {
    meanMs = keep * meanMs + (1 - keep) * deviationMs;
    variance = std::max(newVariance, 1.0);
  }
}

void JitterEstimator::UpdateEstimate(int64_t frameDelayMs, uint32_t frameSizeBytes,
                                     bool incompleteFrame) {
  Tracer(kTraceVideoCoding, _traceId)
      .Debug("Jitter estimate updated with: frameSize=%u frameDelayMS=%lld", frameSizeBytes,
             static_cast<long long>(frameDelayMs));
  if (frameSizeBytes == 0) return;
  const double bytes = frameSizeBytes;
  _sizes.Add(bytes, incompleteFrame);
  const double previousBytes = std::exchange(_sizes.previous, bytes);
  // The first frame has nothing to be compared with. 0 can stand for that because empty frames
  // have already been turned away.
  if (previousBytes == 0) return;

  const auto delayMs = static_cast<double>(frameDelayMs);
  const double sizeChange = bytes - previousBytes;
  const double deviationMs = _channel.Deviation(delayMs, sizeChange);
  const double outlierMs = kDelayOutlierDeviations * std::sqrt(_noise.variance);
  // At the initial variance of 4 the limit is 30 ms. Unusually large frames are accepted beyond
  // it, as their delay does tell about the channel.
  if (std::abs(deviationMs) < outlierMs ||
      bytes > _sizes.average + kSizeOutlierDeviations * std::sqrt(_sizes.variance)) {
    _noise.Add(deviationMs, incompleteFrame);
    // A small frame that queued behind a large one says nothing about the channel's speed.
    if ((!incompleteFrame || deviationMs >= 0) && sizeChange > -0.25 * _sizes.maximum)
      UpdateChannel(delayMs, sizeChange);
  } else {
    // An outlier counts only up to the limit, with its sign kept: 50 ms is entered as 30 and -50
    // ms as -30. It does not touch the channel model.
    _noise.Add(std::copysign(outlierMs, deviationMs), incompleteFrame);
  }

  // Until 30 samples are in, the filtered estimate stays 0 and JitterEstimateMs relies on the
  // current calculation alone.
  if (_startupSamples < kStartupSamples) {
    ++_startupSamples;
  } else {
    _filteredEstimateMs = CalculateEstimate();
  }
  TraceState();
}

void JitterEstimator::UpdateChannel(double delayMs, double sizeChange) {
  auto& p = _channel.covariance;
  p[0][0] += kSlopeProcessNoise;
  p[1][1] += kOffsetProcessNoise;

  // Small changes in size are mostly noise and get little weight.
  const double measurementNoise = std::max(
      (300 * std::exp(-std::abs(sizeChange) / _sizes.maximum) + 1) * std::sqrt(_noise.variance),
      1.0);
  const double slopeTerm = p[0][0] * sizeChange + p[0][1];
  const double offsetTerm = p[1][0] * sizeChange + p[1][1];
  const double innovationVariance = sizeChange * slopeTerm + offsetTerm + measurementNoise;
  // Guards the divisions below.
  if (std::abs(innovationVariance) < 1e-9) return;

  const double slopeGain = slopeTerm / innovationVariance;
  const double offsetGain = offsetTerm / innovationVariance;
  // Taken before slope and offset change, so that both are corrected by the same error.
  const double residualMs = _channel.Deviation(delayMs, sizeChange);
  _channel.msPerByte = std::max(_channel.msPerByte + slopeGain * residualMs, kMinMsPerByte);
  _channel.offsetMs += offsetGain * residualMs;
  for (const int column : {0, 1}) {
    // Reads both rows of the column before either is overwritten.
    const double observed = sizeChange * p[0][column] + p[1][column];
    p[0][column] -= slopeGain * observed;
    p[1][column] -= offsetGain * observed;
  }
}

// A noise variance of 400 gives 2.33 * 20 - 30 = 16.6 ms, while a variance of 4 falls to the floor
// of 1 ms. The result is remembered as a fallback, so even reading the estimate changes state.
double JitterEstimator::CalculateEstimate() {
  const double noiseMs =
      std::max(1.0, kNoiseDeviations * std::sqrt(_noise.variance) - kNoiseOffsetMs);
  double estimateMs = _channel.msPerByte * (_sizes.maximum - _sizes.average) + noiseMs;
  if (estimateMs < 1) estimateMs = std::max(_previousEstimateMs, 1.0);
  return _previousEstimateMs = std::min(estimateMs, kMaxEstimateMs);
}

double JitterEstimator::JitterEstimateMs(double rttMultiplier) {
  const double estimateMs = std::max(CalculateEstimate(), _filteredEstimateMs);
  return _nackCount >= kNackLimit ? estimateMs + _rtt.RttMs() * rttMultiplier : estimateMs;
}

// The count stops at the limit and does not decay: round trips stay in the estimate until
// ResetNackCount or Reset.
void JitterEstimator::FrameNacked() { _nackCount = std::min(_nackCount + 1, kNackLimit); }

void JitterEstimator::TraceState() const {
  const Tracer trace(kTraceVideoCoding, _traceId);
  trace.Debug("Framesize statistics: max=%f average=%f", _sizes.maximum, _sizes.average);
  trace.Debug("The estimated slope is: theta=(%f, %f)", _channel.msPerByte, _channel.offsetMs);
  trace.Debug("Random jitter: mean=%f variance=%f", _noise.meanMs, _noise.variance);
  trace.Debug("Current jitter estimate: %f", _filteredEstimateMs);
  trace.Debug("Current max RTT: %u", _rtt.RttMs());
}

}  // namespace kavrel::video
