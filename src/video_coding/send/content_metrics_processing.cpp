/*
 * Keeps two averages of the same metrics. Add blends each frame into an exponential long-term
 * average and also adds it to plain sums, which ShortTermAverage divides by the frame count.
 * ResetShortTerm clears only the sums, so the long-term average carries on across short periods.
 */
#include "video_coding/send/content_metrics_processing.h"

namespace kavrel::video {
namespace {

constexpr float kLongTermSeconds = 10;
constexpr float kMinZeroMotionShareForVectors = 0.1f;

}  // namespace

void ContentMetricsProcessing::Reset() {
  _longTerm.reset();
  ResetShortTerm();
}

void ContentMetricsProcessing::SetFrameRate(uint32_t frameRate) {
  // At 30 frames per second each new frame weighs 1 / 300. A rate of 0 would divide by zero, so
  // the old factor stays.
  if (frameRate > 0) _averagingFactor = 1 / (static_cast<float>(frameRate) * kLongTermSeconds);
}

void ContentMetricsProcessing::Add(const ContentMetrics& metrics) {
  AddToLongTerm(metrics);
  ++_shortTerm.frames;
  _shortTerm.motionMagnitude += metrics.motionMagnitude;
  _shortTerm.spatialError += metrics.spatialError;
}

void ContentMetricsProcessing::AddToLongTerm(const ContentMetrics& metrics) {
  // The first frame gets the full weight, so the average starts at its values and does not climb
  // from zero.
  const float weight = _longTerm ? _averagingFactor : 1;
  ContentMetrics average = _longTerm.value_or(ContentMetrics{});
  const auto blend = [&](auto... measures) {
    ((average.*measures = (1 - weight) * average.*measures + weight * metrics.*measures), ...);
  };
  using M = ContentMetrics;
  blend(&M::motionMagnitude, &M::zeroMotionShare, &M::motionError, &M::spatialError,
        &M::spatialErrorH, &M::spatialErrorV);
  // At or below this share the two vector measures keep their previous averages.
  if (metrics.zeroMotionShare > kMinZeroMotionShareForVectors) {
    blend(&M::motionClusterSpread, &M::motionHorizontality);
  }
  // The source's size and rate are taken from the latest frame, since a blend of two sizes would
  // describe neither.
  average.sourceWidth = metrics.sourceWidth;
  average.sourceHeight = metrics.sourceHeight;
  average.sourceFrameRate = metrics.sourceFrameRate;
  _longTerm = average;
}

std::optional<ContentMetrics> ContentMetricsProcessing::ShortTermAverage() const {
  if (_shortTerm.frames == 0) return std::nullopt;
  const auto frames = static_cast<float>(_shortTerm.frames);
  return ContentMetrics{.motionMagnitude = _shortTerm.motionMagnitude / frames,
                        .spatialError = _shortTerm.spatialError / frames};
}

}  // namespace kavrel::video
