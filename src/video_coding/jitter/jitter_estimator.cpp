/*
 * Turns the delay and size of each frame into a time to hold frames back. UpdateEstimate feeds the
 * size statistics first, then compares the delay with what the channel model predicts for the
 * change in size; the difference goes to the noise statistics and, unless it looks misleading, the
 * sample corrects the model. CalculateEstimate combines the three, and JitterEstimateMs adds round
 * trips once enough frames have needed retransmission. The order matters, because the outlier
 * limits for a frame's delay use size statistics that already include that frame.
 */
#include "video_coding/jitter/jitter_estimator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/trace.h"
#include "platform/wrapping.h"

namespace kavrel::video {
namespace {

constexpr uint32_t kStartUpFrames = 5;
constexpr double kSizeMemory = 0.97;
constexpr double kMaximumSizeDecay = 0.9999;
constexpr double kKeyFrameDeviations = 2;
constexpr double kSizeOutlierDeviations = 3;
constexpr double kDelayOutlierDeviations = 15;
// A frame this much smaller than its predecessor was probably queued behind it.
constexpr double kCongestedSizeDrop = 0.25;

constexpr double kSlopeProcessNoise = 2.5e-10;
constexpr double kOffsetProcessNoise = 1e-10;
constexpr double kMinMsPerByte = 1e-6;
constexpr double kSmallChangeDistrust = 300;

constexpr uint32_t kMaxNoiseWeight = 400;
constexpr double kNoiseDeviations = 2.33;  // 99 % of a normal distribution
constexpr double kNoiseOffsetMs = 30;

constexpr uint32_t kSettlingSamples = 30;
constexpr double kMaxEstimateMs = 10000;
constexpr uint32_t kNackedFramesForRtt = 3;

double Square(double value) { return value * value; }

}  // namespace

void JitterEstimator::FrameSizes::Add(uint32_t bytes, bool incompleteFrame) {
  if (startUpCount < kStartUpFrames) {
    startUpSum += bytes;
    ++startUpCount;
  } else if (startUpCount == kStartUpFrames) {
    // Runs once, on the sixth frame: the plain mean of the first five replaces the running
    // average, and the count moves on to 6 so that this is not repeated.
    average = static_cast<double>(startUpSum) / kStartUpFrames;
    ++startUpCount;
  }
  if (!incompleteFrame || bytes > average) {
    const double moved = kSizeMemory * average + (1 - kSizeMemory) * bytes;
    // Frames of key-frame size stay out of the average but still widen the variance. With average
    // 500 and variance 100 the limit is 520, so a frame of 600 bytes leaves the average at 500 and
    // raises the variance to about 379.
    if (bytes < average + kKeyFrameDeviations * std::sqrt(variance)) average = moved;
    variance = std::max(kSizeMemory * variance + (1 - kSizeMemory) * Square(bytes - moved), 1.0);
  }
  maximum = std::max<double>(kMaximumSizeDecay * maximum, bytes);
}

void JitterEstimator::Channel::Update(double delayMs, double sizeChange, double measurementNoise) {
  auto& c = covariance;
  c[0][0] += kSlopeProcessNoise;
  c[1][1] += kOffsetProcessNoise;

  // One Kalman step with the observation vector (sizeChange, 1): the gain is the covariance times
  // that vector, divided by the variance expected of the measurement.
  double gain[2] = {c[0][0] * sizeChange + c[0][1], c[1][0] * sizeChange + c[1][1]};
  const double innovationVariance = sizeChange * gain[0] + gain[1] + measurementNoise;
  if (std::abs(innovationVariance) < 1e-9) return;
  for (double& value : gain) value /= innovationVariance;

  // Has to be computed before either parameter changes, since DelayMs uses both.
  const double residualMs = delayMs - DelayMs(sizeChange);
  msPerByte = std::max(msPerByte + gain[0] * residualMs, kMinMsPerByte);
  offsetMs += gain[1] * residualMs;
  for (const int column : {0, 1}) {
    // Both old values of the column are kept, because the second row needs the first as it was
    // before the update.
    const double bySlope = c[0][column];
    const double byOffset = c[1][column];
    c[0][column] = (1 - gain[0] * sizeChange) * bySlope - gain[0] * byOffset;
    c[1][column] = (1 - gain[1]) * byOffset - gain[1] * sizeChange * bySlope;
  }
}

void JitterEstimator::Noise::Add(double deviationMs, bool incompleteFrame) {
  // At weight 1 nothing is kept, so the first sample replaces the initial values. The weight stops
  // at 400, from where each new sample counts for 1/400.
  const double kept = static_cast<double>(weight - 1) / weight;
  weight = std::min(weight + 1, kMaxNoiseWeight);
  const double newVariance = kept * variance + (1 - kept) * Square(deviationMs - meanMs);
  if (!incompleteFrame || newVariance > variance) {
    meanMs = kept * meanMs + (1 - kept) * deviationMs;
    variance = std::max(newVariance, 1.0);
  }
}

void JitterEstimator::UpdateEstimate(int64_t frameDelayMs, uint32_t frameSizeBytes,
                                     bool incompleteFrame) {
  const Tracer trace(kTraceVideoCoding, _traceId);
  trace.Debug("Jitter estimate updated with: frameSize=%u frameDelayMS=%d", frameSizeBytes,
              SaturateTo<int>(frameDelayMs));
  if (frameSizeBytes == 0) return;
  _sizes.Add(frameSizeBytes, incompleteFrame);
  const double previousBytes = std::exchange(_previousBytes, frameSizeBytes);
  // The first frame has no predecessor to compare with, so only its size is recorded.
  if (previousBytes == 0) return;

  AddDelay(static_cast<double>(frameDelayMs), frameSizeBytes, frameSizeBytes - previousBytes,
           incompleteFrame);
  // During the first 30 samples the filtered estimate stays 0, and JitterEstimateMs relies on the
  // fresh calculation alone.
  if (_settlingSamples < kSettlingSamples) {
    ++_settlingSamples;
  } else {
    _filteredEstimateMs = CalculateEstimate();
  }

  trace.Debug("Framesize statistics: max=%f average=%f", _sizes.maximum, _sizes.average);
  trace.Debug("The estimated slope is: theta=(%f, %f)", _channel.msPerByte, _channel.offsetMs);
  trace.Debug("Random jitter: mean=%f variance=%f", _noise.meanMs, _noise.variance);
  trace.Debug("Current jitter estimate: %f", _filteredEstimateMs);
  trace.Debug("Current max RTT: %u", _rtt.RttMs());
}

void JitterEstimator::AddDelay(double delayMs, uint32_t bytes, double sizeChange,
                               bool incompleteFrame) {
  const double deviationMs = delayMs - _channel.DelayMs(sizeChange);
  const double outlierMs = kDelayOutlierDeviations * std::sqrt(_noise.variance);
  // An unusually large frame is believed anyway: it is more likely that the slope is wrong.
  const bool large = bytes > _sizes.average + kSizeOutlierDeviations * std::sqrt(_sizes.variance);
  if (std::abs(deviationMs) >= outlierMs && !large) {
    // An outlier is cut to the limit and never reaches the channel model. At the initial variance
    // of 4 the limit is 30 ms, so a deviation of -50 ms is recorded as -30.
    _noise.Add(std::copysign(outlierMs, deviationMs), incompleteFrame);
    return;
  }

  _noise.Add(deviationMs, incompleteFrame);
  // An incomplete frame teaches the channel only if it was later than predicted. With a maximum of
  // 2000 bytes, a frame smaller than its predecessor by 500 or more is skipped.
  if ((!incompleteFrame || deviationMs >= 0) && sizeChange > -kCongestedSizeDrop * _sizes.maximum) {
    // A small change in size says little about the slope.
    const double distrust = kSmallChangeDistrust * std::exp(-std::abs(sizeChange) / _sizes.maximum);
    // With no change in size the noise is 301 standard deviations; with a change as large as the
    // maximum frame it is about 111.
    _channel.Update(delayMs, sizeChange, (distrust + 1) * std::sqrt(_noise.variance));
  }
}

double JitterEstimator::CalculateEstimate() {
  // A variance of 400 gives 2.33 × 20 - 30 = 16.6 ms; small variances end at the floor of 1 ms.
  const double noiseMs =
      std::max(kNoiseDeviations * std::sqrt(_noise.variance) - kNoiseOffsetMs, 1.0);
  double estimateMs = _channel.msPerByte * (_sizes.maximum - _sizes.average) + noiseMs;
  if (estimateMs < 1) estimateMs = std::max(_previousEstimateMs, 1.0);
  _previousEstimateMs = std::min(estimateMs, kMaxEstimateMs);
  return _previousEstimateMs;
}

double JitterEstimator::JitterEstimateMs(double rttMultiplier) {
  const double estimateMs = std::max(CalculateEstimate(), _filteredEstimateMs);
  return _nackedFrames < kNackedFramesForRtt ? estimateMs
                                             : estimateMs + _rtt.RttMs() * rttMultiplier;
}

void JitterEstimator::FrameNacked() {
  // Stops at the threshold, so the count cannot wrap.
  _nackedFrames = std::min(_nackedFrames + 1, kNackedFramesForRtt);
}

}  // namespace kavrel::video
