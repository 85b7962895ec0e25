// Averages the application's content metrics: over about ten seconds for the quality mode, and
// since the last channel update for loss protection.
#pragma once

#include <cstdint>
#include <optional>

#include "video_coding/content_metrics.h"

namespace kavrel::video {

class ContentMetricsProcessing {
 public:
  /// Forgets the averages but not the frame rate.
  void Reset();
  void ResetShortTerm() { _shortTerm = {}; }
  /// 0 is ignored.
  void SetFrameRate(uint32_t frameRate);
  void Add(const ContentMetrics& metrics);

  /// These two are empty until a frame has been added.
  const std::optional<ContentMetrics>& LongTermAverage() const { return _longTerm; }
  /// Has only `motionMagnitude` and `spatialError`.
  std::optional<ContentMetrics> ShortTermAverage() const;

 private:
  struct Sums {
    uint32_t frames = 0;
    float motionMagnitude = 0;
    float spatialError = 0;
  };

  void AddToLongTerm(const ContentMetrics& metrics);

  float _averagingFactor = 1.0f / 150;
  std::optional<ContentMetrics> _longTerm;
  Sums _shortTerm;
};

}  // namespace kavrel::video
