// Averages the content metrics of successive frames over a long and a short window.
#pragma once

#include <cstdint>

#include "video_coding/content_metrics.h"

namespace kavrel::video {

class ContentMetricsProcessing {
 public:
  void Reset();
  void ResetShortTerm() { _shortTerm = {}; }
  /// Makes the long window ten seconds wide at this rate. A rate of 0 changes nothing.
  void SetFrameRate(uint32_t frameRate);
  void Add(const ContentMetrics& metrics);

  /// Null before the first frame.
  const ContentMetrics* LongTermAverage() const {
    return _longTermFrames > 0 ? &_longTerm : nullptr;
  }
  /// Motion magnitude and spatial error since ResetShortTerm; null before the first frame.
  const ContentMetrics* ShortTermAverage() const {
    return _shortTerm.frames > 0 ? &_shortTerm.average : nullptr;
  }

 private:
  struct ShortTerm {
    ContentMetrics average;
    float motionSum = 0;
    float spatialSum = 0;
    uint32_t frames = 0;
  };

  void AddLongTerm(const ContentMetrics& metrics);

  float _averagingFactor = 1.0F / 150;
  ContentMetrics _longTerm;
  uint32_t _longTermFrames = 0;
  ShortTerm _shortTerm;
};

}  // namespace kavrel::video
