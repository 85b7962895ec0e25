/*
 * Between selections, RecordEncodedSize updates a model of the decoder's buffer and RecordRates
 * adds up rates and misses. Select condenses that period into an Assessment, tries Restore, and
 * calls Reduce only if nothing was restored. The two decimation products carry reductions from one
 * selection to the next, across Initialize too, so that they can be undone later. Initialize must
 * have succeeded before Select, and the caller must call ResetCounters afterwards, because Select
 * clears the period only when there is no content.
 */
#include "video_coding/send/quality_mode_select.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/trace.h"
#include "platform/wrapping.h"
#include "video_coding/video_codec.h"

namespace kavrel::video {
namespace {

using Decision = QualityModeDecision;

// The values index kContentClasses, whose second row and column stand for high and the third for
// medium, so the order must stay.
enum Level { kLow, kHigh, kMedium };

// Image types run from QCIF to full HD. Each after the first starts at one of these pixel counts.
constexpr uint64_t kImageTypeStart[] = {63360, 204288, 356352, 548352, 806400, 1497600};
constexpr float kMaxRateKbit[] = {100, 500, 800, 1500, 2000, 2500, 3000};
constexpr float kMaxRateFrameRate = 30;
// The current picture is always judged as this type, whatever its size.
constexpr int kAssumedImageType = 2;

struct ContentClass {
  float rateScale;  ///< the share of the maximum rate below which such content suffers
  uint16_t sizeFactor;
  uint16_t frameRateFactor;
};

// By motion level, then by spatial level.
constexpr ContentClass kContentClasses[3][3] = {
    {{0.25f, 1, 1}, {0.75f, 1, 2}, {0.75f, 1, 2}},
    {{0.75f, 2, 1}, {0.5f, 1, 2}, {0.5f, 2, 1}},
    {{0.5f, 2, 1}, {0.63f, 1, 2}, {0.25f, 1, 1}},
};

constexpr float kLowMotion = 0.04f;
constexpr float kHighMotion = 0.075f;
constexpr float kLowTexture = 0.025f;
constexpr float kHighTexture = 0.035f;

// The buffer's levels, in seconds at the target rate.
constexpr float kInitialBufferSeconds = 0.5f;
constexpr float kLowBufferSeconds = 0.06f;
constexpr float kMaxMismatchKbit = 1000;  // anything larger is an outlier
// At exactly this strain nothing is restored, yet the strain alone forces no reduction.
constexpr float kMaxStrain = 0.5f;

// Going back up needs a margin over going down, or the mode would swing.
constexpr float kSizeUpMargin = 1.25f;
// Halving the frame rate also halves the incoming rate in RateThreshold, so 2.5 amounts to 1.25.
// With a rate scale of 0.75, reducing starts below 600 kbit/s at 30 frames/s and restoring above
// 750 at 15.
constexpr float kFrameRateUpMargin = 2.5f;

constexpr uint64_t kMinPixels = 176 * 144;
constexpr float kMinFrameRate = 8;
constexpr uint32_t kMaxDecimationBeforeStep = 3;
// Checked before a step, so the product may pass 7: at a spatial 4 the frame rate can still be
// halved, and the resulting 8 ends all reduction.
constexpr uint32_t kMaxTotalDecimationBeforeStep = 7;

// Counts the starts that are not above `pixels`, which gives 0 to 6, a valid index into
// kMaxRateKbit. 640x480 is 307200 pixels and so type 2.
int ImageType(uint64_t pixels) {
  return static_cast<int>(std::ranges::upper_bound(kImageTypeStart, pixels) -
                          std::begin(kImageTypeStart));
}

Level Classify(float value, float low, float high) {
  if (value < low) return kLow;
  return value > high ? kHigh : kMedium;
}

float Mean(float sum, uint32_t count) { return count > 0 ? sum / static_cast<float>(count) : 0; }

}  // namespace

struct QualityModeSelect::Assessment {
  Level motion;
  Level texture;
  float rateKbit;  ///< halfway between the period's average and the latest, as is the next
  float frameRate;
  float strain;  ///< the worse of how often the buffer ran low and how far the rate was missed

  const ContentClass& Class() const { return kContentClasses[motion][texture]; }
};

int32_t QualityModeSelect::Initialize(float bitRateKbit, float userFrameRate, uint32_t width,
                                      uint32_t height) {
  if (userFrameRate == 0 || width == 0 || height == 0) return kVideoBadArgument;
  _pixels = uint64_t{width} * height;
  // A measured rate outlives a new codec. Otherwise the user's rate stands in, which keeps the
  // divisor below from being 0.
  if (_rates.incomingFrameRate == 0) _rates.incomingFrameRate = userFrameRate;
  _rates.targetKbit = bitRateKbit;
  _rates.bufferKbit = kInitialBufferSeconds * bitRateKbit;
  // The mean of two budgets: 600 kbit/s with 30 frames/s configured and 20 incoming gives (20 +
  // 30) / 2 = 25 kbit.
  _rates.perFrameKbit = (bitRateKbit / userFrameRate + bitRateKbit / _rates.incomingFrameRate) / 2;
  return kVideoOk;
}

// `_pixels` stays, so Select still works without a new Initialize.
void QualityModeSelect::Reset() {
  _rates = {};
  _spatialDecimation = 1;
  _temporalDecimation = 1;
  ResetCounters();
}

void QualityModeSelect::RecordEncodedSize(uint32_t bytes) {
  ++_period.frames;
  // Each frame adds its share of the target and takes out its size: with a share of 20 kbit, 5000
  // bytes lower the buffer by 20.
  _rates.bufferKbit += _rates.perFrameKbit - static_cast<float>(bytes) * 8 / 1000;
  if (_rates.bufferKbit <= kLowBufferSeconds * _rates.targetKbit) ++_period.lowBufferFrames;
}

void QualityModeSelect::RecordRates(float targetKbit, float sentBitsPerSecond,
                                    float incomingFrameRate) {
  // What was sent answers to the previous target, so that is what the period takes.
  ++_period.rateUpdates;
  _period.targetSum += _rates.targetKbit;
  _period.incomingFrameRateSum += _rates.incomingFrameRate;
  // A target of 500 kbit/s with 400 sent adds 100 / 500 = 0.2.
  const float mismatchKbit = std::abs(_rates.targetKbit - sentBitsPerSecond / 1000);
  if (mismatchKbit < kMaxMismatchKbit && _rates.targetKbit > 0) {
    _period.mismatchSum += mismatchKbit / _rates.targetKbit;
  }
  _rates.targetKbit = targetKbit;
  _rates.incomingFrameRate = incomingFrameRate;
  _rates.perFrameKbit = incomingFrameRate > 0 ? targetKbit / incomingFrameRate : 0;
}

int32_t QualityModeSelect::Select(const std::optional<ContentMetrics>& content,
                                  QualityModeDecision& decision) {
  if (_pixels == 0) return kVideoUninitialized;
  decision = {};
  if (!content) {
    Reset();
    return kVideoOk;
  }
  const Assessment assessment = Assess(*content);
  // Restore and Reduce enter their step in the decimations at once, whether or not the application
  // follows the request.
  decision = Restore(assessment);
  if (decision == Decision{}) decision = Reduce(assessment);
  return kVideoOk;
}

QualityModeSelect::Assessment QualityModeSelect::Assess(const ContentMetrics& content) const {
  const float texture = (content.spatialError + content.spatialErrorH + content.spatialErrorV) / 3;
  const uint32_t updates = _period.rateUpdates;
  return {
      .motion = Classify(content.motionMagnitude, kLowMotion, kHighMotion),
      .texture = Classify(texture, kLowTexture, kHighTexture),
      .rateKbit = (_rates.targetKbit + Mean(_period.targetSum, updates)) / 2,
      .frameRate = (_rates.incomingFrameRate + Mean(_period.incomingFrameRateSum, updates)) / 2,
      .strain = std::max(Mean(static_cast<float>(_period.lowBufferFrames), _period.frames),
                         Mean(_period.mismatchSum, updates)),
  };
}

float QualityModeSelect::RateThreshold(const Assessment& assessment, int imageType,
                                       float margin) const {
  // Low motion with low texture at 30 frames/s needs 0.25 * 800 = 200 kbit/s for type 2, and half
  // that at 15.
  return std::trunc(_rates.incomingFrameRate * margin * assessment.Class().rateScale *
                    kMaxRateKbit[imageType] / kMaxRateFrameRate);
}

QualityModeDecision QualityModeSelect::Restore(const Assessment& assessment) {
  Decision decision;
  if (assessment.strain >= kMaxStrain) return decision;
  // A reduction halves both sides, so the restored picture has four times the pixels and is judged
  // by the rate for that size.
  if (_spatialDecimation > 1 &&
      assessment.rateKbit > RateThreshold(assessment, ImageType(4 * _pixels), kSizeUpMargin)) {
    decision.widthFactor = decision.heightFactor = Decision::kRestore;
    _spatialDecimation /= 4;
  }
  if (_temporalDecimation > 1 &&
      assessment.rateKbit > RateThreshold(assessment, kAssumedImageType, kFrameRateUpMargin)) {
    decision.frameRateFactor = Decision::kRestore;
    _temporalDecimation /= 2;
  }
  return decision;
}

QualityModeDecision QualityModeSelect::Reduce(const Assessment& assessment) {
  Decision decision;
  const float neededKbit = RateThreshold(assessment, kAssumedImageType, 1);
  // Either too low a rate or too much strain is reason enough to go on.
  if (assessment.rateKbit >= neededKbit && assessment.strain <= kMaxStrain) return decision;
  if (_spatialDecimation * _temporalDecimation > kMaxTotalDecimationBeforeStep) return decision;

  if (_pixels > kMinPixels && _spatialDecimation <= kMaxDecimationBeforeStep) {
    decision.widthFactor = decision.heightFactor = assessment.Class().sizeFactor;
  }
  if (assessment.frameRate > kMinFrameRate && _temporalDecimation <= kMaxDecimationBeforeStep) {
    decision.frameRateFactor = assessment.Class().frameRateFactor;
  }
  // Halving both sides multiplies the spatial product by 4; factors left at 1 change nothing.
  _spatialDecimation *= decision.widthFactor * decision.heightFactor;
  _temporalDecimation *= decision.frameRateFactor;
  if (decision != Decision{}) {
    Tracer(kTraceVideo)
        .Debug(
            "Resolution reduction occurredContent Metrics are: Motion = %d , Spatial = %d, Rates "
            "are: Est. Trans. BR = %d, Avg.Target BR = %f",
            assessment.motion, assessment.texture, SaturateTo<int>(neededKbit),
            assessment.rateKbit);
  }
  return decision;
}

}  // namespace kavrel::video
