#include "video_coding/send/content_metrics_processing.h"

#include <initializer_list>

namespace kavrel::video {
namespace {

constexpr float kLongWindowSeconds = 10;
constexpr float kMinZeroMotionShare = 0.1F;

}  // namespace

void ContentMetricsProcessing::Reset() {
  _longTerm = {};
  _longTermFrames = 0;
  ResetShortTerm();
}

void ContentMetricsProcessing::SetFrameRate(uint32_t frameRate) {
  if (frameRate > 0) {
    _averagingFactor = 1 / (static_cast<float>(frameRate) * kLongWindowSeconds);
  }
}

void ContentMetricsProcessing::Add(const ContentMetrics& metrics) {
  AddLongTerm(metrics);

  const auto frames = static_cast<float>(++_shortTerm.frames);
  _shortTerm.motionSum += metrics.motionMagnitude;
  _shortTerm.spatialSum += metrics.spatialError;
  _shortTerm.average.motionMagnitude = _shortTerm.motionSum / frames;
  _shortTerm.average.spatialError = _shortTerm.spatialSum / frames;
}

void ContentMetricsProcessing::AddLongTerm(const ContentMetrics& metrics) {
  const float factor = _longTermFrames++ == 0 ? 1 : _averagingFactor;
  const auto average = [&](std::initializer_list<float ContentMetrics::*> measures) {
    for (const auto measure : measures) {
      _longTerm.*measure = (1 - factor) * _longTerm.*measure + factor * metrics.*measure;
    }
  };
  average({&ContentMetrics::motionError, &ContentMetrics::zeroMotionShare,
           &ContentMetrics::spatialError, &ContentMetrics::spatialErrorH,
           &ContentMetrics::spatialErrorV, &ContentMetrics::motionMagnitude});
  if (metrics.zeroMotionShare > kMinZeroMotionShare) {
    average({&ContentMetrics::motionClusterSpread, &ContentMetrics::motionHorizontality});
  }
  _longTerm.sourceWidth = metrics.sourceWidth;
  _longTerm.sourceHeight = metrics.sourceHeight;
  _longTerm.sourceFrameRate = metrics.sourceFrameRate;
}

}  // namespace kavrel::video
