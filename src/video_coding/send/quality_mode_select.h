// Decides when the picture size or the frame rate should be halved because the channel cannot carry
// them, and when they can go back.
#pragma once

#include <cstdint>

#include "video_coding/content_metrics.h"

namespace kavrel::video {

struct QualityModeDecision {
  static constexpr uint16_t kRestore = 0;  ///< back to the source's value
  static constexpr uint16_t kKeep = 1;
  static constexpr uint16_t kHalve = 2;

  uint16_t widthFactor = kKeep;
  uint16_t heightFactor = kKeep;
  uint16_t frameRateFactor = kKeep;

  bool operator==(const QualityModeDecision&) const = default;
};

class QualityModeSelect {
 public:
  /// kVideoBadArgument when the frame rate or a size is 0.
  int32_t Initialize(float bitRateKbit, float userFrameRate, uint32_t width, uint32_t height);
  /// Forgets the rates and the reductions made so far.
  void Reset();
  /// Judges the next selection by the thresholds of a medium-sized picture.
  void ResetLevels() { _imageType = kDefaultImageType; }
  /// Starts a new observation period.
  void ResetCounters() { _period = {}; }
  /// The long-term average to judge by; it must stay valid until Select has run.
  void SetContent(const ContentMetrics* content) { _content = content; }

  void RecordEncodedSize(int64_t bytes);
  void RecordRates(float targetKbit, float averageSentBitRate, float incomingFrameRate);

  /// kVideoUninitialized before Initialize.
  int32_t Select(QualityModeDecision& decision);

 private:
  static constexpr int kDefaultImageType = 2;

  struct Rates {
    float targetKbit = 0;
    float incomingFrameRate = 0;
    float kbitPerFrame = 0;
    float bufferLevelKbit =
        0;  // of a model of the sender's buffer; low when the encoder overshoots
  };

  struct Period {
    float targetSumKbit = 0;
    float frameRateSum = 0;
    float mismatchSum = 0;
    uint32_t rateUpdates = 0;
    uint32_t frames = 0;
    uint32_t lowBufferFrames = 0;
  };

  /// The products of the factors applied so far.
  struct Decimation {
    uint32_t spatial = 1;
    uint32_t temporal = 1;
  };

  struct Situation;

  Situation Assess() const;
  float ThresholdKbit(const Situation& situation, int imageType, float headroom) const;
  QualityModeDecision Restore(const Situation& situation);
  QualityModeDecision Reduce(const Situation& situation);

  const ContentMetrics* _content = nullptr;
  uint64_t _pixels = 0;
  int _imageType = kDefaultImageType;
  Rates _rates;
  Period _period;
  Decimation _decimation;
};

}  // namespace kavrel::video
