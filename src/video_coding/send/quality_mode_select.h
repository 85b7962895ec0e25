// Decides when the channel is too narrow for the picture size or the frame rate, which of the two
// the content can spare, and when there is room to go back.
#pragma once

#include <cstdint>
#include <optional>

#include "video_coding/content_metrics.h"

namespace kavrel::video {

/// What to divide by.
struct QualityModeDecision {
  static constexpr uint16_t kRestore = 0;  ///< go back to the source's value
  static constexpr uint16_t kKeep = 1;
  static constexpr uint16_t kHalve = 2;

  uint16_t widthFactor = kKeep;
  uint16_t heightFactor = kKeep;
  uint16_t frameRateFactor = kKeep;

  bool operator==(const QualityModeDecision&) const = default;
};

class QualityModeSelect {
 public:
  /// kVideoBadArgument if the frame rate, width or height is 0.
  [[nodiscard]] int32_t Initialize(float bitRateKbit, float userFrameRate, uint32_t width,
                                   uint32_t height);
  /// Forgets the rates and the reductions made so far.
  void Reset();
  /// Starts a new period of observation.
  void ResetCounters() { _period = {}; }

  void RecordEncodedSize(uint32_t bytes);
  void RecordRates(float targetKbit, float sentBitsPerSecond, float incomingFrameRate);

  /// Judges the period. Without content it resets and changes nothing. kVideoUninitialized before
  /// Initialize.
  [[nodiscard]] int32_t Select(const std::optional<ContentMetrics>& content,
                               QualityModeDecision& decision);

 private:
  struct Rates {
    float targetKbit = 0;
    float incomingFrameRate = 0;
    float perFrameKbit = 0;
    float bufferKbit = 0;  ///< of a decoder's buffer, were it filled at the target rate
  };

  struct Period {
    uint32_t frames = 0;
    uint32_t lowBufferFrames = 0;
    uint32_t rateUpdates = 0;
    float targetSum = 0;
    float incomingFrameRateSum = 0;
    float mismatchSum = 0;
  };

  struct Assessment;

  Assessment Assess(const ContentMetrics& content) const;
  float RateThreshold(const Assessment& assessment, int imageType, float margin) const;
  QualityModeDecision Restore(const Assessment& assessment);
  QualityModeDecision Reduce(const Assessment& assessment);

  uint64_t _pixels = 0;  ///< 0 until initialised
  Rates _rates;
  Period _period;
  uint32_t _spatialDecimation = 1;  ///< the product of the factors so far, as is the next
  uint32_t _temporalDecimation = 1;
};

}  // namespace kavrel::video
