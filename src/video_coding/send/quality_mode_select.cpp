#include "video_coding/send/quality_mode_select.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "platform/trace.h"
#include "video_coding/video_codec.h"

namespace kavrel::video {
namespace {

/// The fewest pixels of image types 1 to 6.
constexpr std::array<uint64_t, 6> kImageTypePixels = {63360,  204288, 356352,
                                                      548352, 806400, 1497600};
/// The rate beyond which a picture of each image type gains little, at 30 frames per second.
constexpr std::array<float, 7> kMaxRateKbit = {100, 500, 800, 1500, 2000, 2500, 3000};
constexpr int kFirstLargeImageType = 4;

enum Level { kLow = 0, kHigh = 1, kMedium = 2 };

struct ContentClass {
  float rateScale;  // of the maximum rate; below it, the content looks better reduced
  bool halveSize;
  bool halveFrameRate;
};

// By motion level, then texture level. Motion needs frames and texture needs pixels.
constexpr ContentClass kContentClasses[3][3] = {
    {{0.25F, false, false}, {0.75F, false, true}, {0.75F, false, true}},
    {{0.75F, true, false}, {0.5F, false, true}, {0.5F, true, false}},
    {{0.5F, true, false}, {0.63F, false, true}, {0.25F, false, false}},
};

// Going back up needs more than the rate that forced the reduction, or the mode would flap.
constexpr float kSizeHeadroom = 1.25F;
constexpr float kFrameRateHeadroom = 2.5F;

constexpr float kLowBufferShare = 0.06F;
constexpr float kMaxStress = 0.5F;
constexpr float kMaxMismatchKbit = 1000;
constexpr uint64_t kSmallestPixels = 176 * 144;
constexpr float kLowestFrameRate = 8;
constexpr uint32_t kMaxDecimation = 4;
constexpr uint32_t kMaxTotalDecimation = 8;

int ImageType(uint64_t pixels) {
  return static_cast<int>(
      std::upper_bound(kImageTypePixels.begin(), kImageTypePixels.end(), pixels) -
      kImageTypePixels.begin());
}

Level Classify(float value, float low, float high) {
  return value < low ? kLow : value > high ? kHigh : kMedium;
}

float Mean(float sum, uint32_t count) { return count > 0 ? sum / static_cast<float>(count) : 0; }

}  // namespace

struct QualityModeSelect::Situation {
  Level motion;
  Level texture;
  float rateKbit;
  float frameRate;
  /// How badly the encoder misses its target: the share of frames with a low buffer or the mean
  /// relative error of the rate, whichever is worse.
  float stress;

  const ContentClass& Class() const { return kContentClasses[motion][texture]; }
};

int32_t QualityModeSelect::Initialize(float bitRateKbit, float userFrameRate, uint32_t width,
                                      uint32_t height) {
  if (userFrameRate == 0 || width == 0 || height == 0) {
    return kVideoBadArgument;
  }
  _pixels = uint64_t{width} * height;
  _imageType = ImageType(_pixels);
  if (_rates.incomingFrameRate <= 0) {
    _rates.incomingFrameRate = userFrameRate;
  }
  _rates.targetKbit = bitRateKbit;
  _rates.bufferLevelKbit = 0.5F * bitRateKbit;
  _rates.kbitPerFrame =
      0.5F * (bitRateKbit / userFrameRate + bitRateKbit / _rates.incomingFrameRate);
  return kVideoOk;
}

void QualityModeSelect::Reset() {
  _decimation = {};
  _rates = {};
  ResetCounters();
  ResetLevels();
}

void QualityModeSelect::RecordEncodedSize(int64_t bytes) {
  ++_period.frames;
  _rates.bufferLevelKbit += _rates.kbitPerFrame - static_cast<float>(bytes) * 8 / 1000;
  if (_rates.bufferLevelKbit <= kLowBufferShare * _rates.targetKbit) {
    ++_period.lowBufferFrames;
  }
}

void QualityModeSelect::RecordRates(float targetKbit, float averageSentBitRate,
                                    float incomingFrameRate) {
  // What was sent answers the previous target, so that is the one to account for.
  ++_period.rateUpdates;
  _period.targetSumKbit += _rates.targetKbit;
  _period.frameRateSum += _rates.incomingFrameRate;
  const float mismatchKbit = std::abs(_rates.targetKbit - averageSentBitRate / 1000);
  if (mismatchKbit < kMaxMismatchKbit && _rates.targetKbit > 0) {
    _period.mismatchSum += mismatchKbit / _rates.targetKbit;
  }
  _rates.targetKbit = targetKbit;
  _rates.incomingFrameRate = incomingFrameRate;
  _rates.kbitPerFrame = incomingFrameRate > 0 ? targetKbit / incomingFrameRate : 0;
}

int32_t QualityModeSelect::Select(QualityModeDecision& decision) {
  if (_pixels == 0) {
    return kVideoUninitialized;
  }
  decision = {};
  if (_content == nullptr) {
    Reset();
    return kVideoOk;
  }
  const Situation situation = Assess();
  decision = Restore(situation);
  if (decision == QualityModeDecision{}) {
    decision = Reduce(situation);
  }
  return kVideoOk;
}

QualityModeSelect::Situation QualityModeSelect::Assess() const {
  const float texture =
      (_content->spatialError + _content->spatialErrorH + _content->spatialErrorV) / 3;
  const float textureScale = _imageType < kFirstLargeImageType ? 1.0F : 0.9F;
  return {
      .motion = Classify(_content->motionMagnitude, 0.04F, 0.075F),
      .texture = Classify(texture, 0.025F * textureScale, 0.035F * textureScale),
      .rateKbit = 0.5F * (_rates.targetKbit + Mean(_period.targetSumKbit, _period.rateUpdates)),
      .frameRate =
          0.5F * (_rates.incomingFrameRate + Mean(_period.frameRateSum, _period.rateUpdates)),
      .stress = std::max(Mean(static_cast<float>(_period.lowBufferFrames), _period.frames),
                         Mean(_period.mismatchSum, _period.rateUpdates)),
  };
}

float QualityModeSelect::ThresholdKbit(const Situation& situation, int imageType,
                                       float headroom) const {
  return std::trunc(_rates.incomingFrameRate * headroom * situation.Class().rateScale *
                    kMaxRateKbit[static_cast<size_t>(imageType)] / 30);
}

QualityModeDecision QualityModeSelect::Restore(const Situation& situation) {
  QualityModeDecision decision;
  if (situation.stress >= kMaxStress) {
    return decision;
  }
  if (_decimation.spatial > 1 &&
      situation.rateKbit > ThresholdKbit(situation, ImageType(4 * _pixels), kSizeHeadroom)) {
    decision.widthFactor = decision.heightFactor = QualityModeDecision::kRestore;
    _decimation.spatial /= 4;
  }
  if (_decimation.temporal > 1 &&
      situation.rateKbit > ThresholdKbit(situation, _imageType, kFrameRateHeadroom)) {
    decision.frameRateFactor = QualityModeDecision::kRestore;
    _decimation.temporal /= 2;
  }
  return decision;
}

QualityModeDecision QualityModeSelect::Reduce(const Situation& situation) {
  QualityModeDecision decision;
  const float thresholdKbit = ThresholdKbit(situation, _imageType, 1);
  if ((situation.rateKbit >= thresholdKbit && situation.stress <= kMaxStress) ||
      _decimation.spatial * _decimation.temporal >= kMaxTotalDecimation) {
    return decision;
  }
  if (situation.Class().halveSize && _pixels > kSmallestPixels &&
      _decimation.spatial < kMaxDecimation) {
    decision.widthFactor = decision.heightFactor = QualityModeDecision::kHalve;
    _decimation.spatial *= 4;
  }
  if (situation.Class().halveFrameRate && situation.frameRate > kLowestFrameRate &&
      _decimation.temporal < kMaxDecimation) {
    decision.frameRateFactor = QualityModeDecision::kHalve;
    _decimation.temporal *= 2;
  }
  if (decision != QualityModeDecision{}) {
    Tracer(kTraceVideo, -1)
        .Debug(
            "Resolution reduction occurredContent Metrics are: Motion = %d , Spatial = %d, Rates "
            "are: "
            "Est. Trans. BR = %d, Avg.Target BR = %f",
            situation.motion, situation.texture, static_cast<int>(thresholdKbit),
            situation.rateKbit);
  }
  return decision;
}

}  // namespace kavrel::video
