#include "jitter_buffer/signal/voice_model.h"

#include <algorithm>

#include "jitter_buffer/signal/mixing.h"
#include "jitter_buffer/signal/pitch_search.h"

namespace kavrel::tesva {
namespace {

// Lengths at 4 kHz.
constexpr int kSearchLength = 124;
constexpr int kPatternLength = 60;
constexpr int kSearchLags = 51;

// Lengths at 8 kHz.
constexpr int kDistortionLength = 20;
constexpr int kDistortionRadius = 4;
constexpr int kMinVoicingLength = 60;
constexpr int kSpectrumLength = 160;

constexpr int kCandidates = 3;
constexpr int kUnityQ13 = 1 << 13;

// Correlation finds the periodicity but is swayed by loudness and by multiples of the period. So
// its best peaks are checked against the waveform itself.
PitchLags FindPitch(ConstSamples history, SampleRate rate) {
  std::array<int16_t, kSearchLength> low;
  DownsampleTo4kHz(history.last(DownsamplerInputLength(kSearchLength, rate)), low, rate);
  std::array<int32_t, kSearchLags> correlation;
  Correlate(std::span(low).last(kPatternLength), low,
            kSearchLength - kPatternLength - kMinLagAt4kHz, -1, correlation);

  const int minLag = kMinLagAt4kHz * Decimation(rate);
  const int maxLag = kMaxLagAt8kHz * rate.Mult() - 1;
  const int radius = kDistortionRadius * rate.Mult();
  PitchLags best;
  Peak bestPeak;
  Distortion bestDistortion;
  for (int candidate = 0; candidate < kCandidates; ++candidate) {
    const Peak peak = TakePeak(correlation, rate);
    const int lag = minLag + peak.offset;
    const Distortion distortion =
        MinDistortion(history, kDistortionLength * rate.Mult(), std::max(lag - radius, minLag),
                      std::min(lag + radius, maxLag));

    // The greater ratio of correlation to distortion wins, and no distortion at all beats any.
    const bool better =
        distortion.sum == 0 || peak.height * bestDistortion.sum > bestPeak.height * distortion.sum;
    if (candidate == 0 || better) {
      best = {distortion.lag, lag};
      bestPeak = peak;
      bestDistortion = distortion;
    }
    if (bestDistortion.sum == 0) break;
  }
  return best;
}

PitchLags ChoosePitch(const SignalContext& context, ConstSamples history) {
  const auto [toSlave, fromMaster] = context.stereo;
  if (fromMaster && fromMaster->lags) return *fromMaster->lags;
  const PitchLags lags = FindPitch(history, context.rate);
  if (toSlave) toSlave->lags = lags;
  return lags;
}

// A cubic that is 0 up to a similarity of 0.48 and 1 for a perfectly periodic signal.
int VoiceMixQ14(int voicingQ14) {
  if (voicingQ14 < 7876) return 0;
  const int squareQ14 = voicingQ14 * voicingQ14 >> 14;
  const int cubeQ14 = squareQ14 * voicingQ14 >> 14;
  const int mixQ26 = 5776 * cubeQ14 - 16422 * squareQ14 + 19931 * voicingQ14 - 84852736;
  return std::clamp(mixQ26 >> 12, 0, kUnityQ14);
}

// Fills the two vectors and returns how the amplitude grew from one period to the next, limited to
// a factor of 2 either way. Periods that differ more than that are not mixed.
int CopyPeriods(ConstSamples history, int lag, int length, VoiceModel& model) {
  const ConstSamples last = history.last(VoiceModel::kVectorLength);
  const ConstSamples earlier = history.last(last.size() + lag).first(last.size());
  const int64_t lastEnergy = Energy(last.last(length));
  const int64_t earlierEnergy = Energy(earlier.last(length));

  std::ranges::copy(last, model.lastPeriod.begin());
  model.earlierPeriod = model.lastPeriod;
  if (earlierEnergy == 0 || earlierEnergy >= 4 * lastEnergy) return kUnityQ13 / 2;
  if (lastEnergy >= 4 * earlierEnergy) return 2 * kUnityQ13;

  const auto growthQ13 = static_cast<int>((SqrtQ8(lastEnergy) << 13) / SqrtQ8(earlierEnergy));
  std::ranges::copy(earlier, model.earlierPeriod.begin());
  Scale(model.earlierPeriod, 2 * growthQ13);
  return growthQ13;
}

// A sound that was dying goes on dying at the same pace, and a steady vowel is held. Noise fades
// within 25 ms. An onset is kept for one period and then taken back, as it may have been a click.
void ChooseMuteSlope(int growthQ13, int lag, SampleRate rate, VoiceModel& model) {
  constexpr int kOnsetGrowthQ13 = 12288;   // 1.5
  constexpr int kSteepOnsetQ13 = 14747;    // 1.8
  constexpr int kSteadyGrowthQ13 = 8029;   // 0.98
  constexpr int kVoicedMixQ14 = 13108;     // 0.8
  constexpr int kUnvoicedSlopeQ20 = 5243;  // At 8 kHz.

  model.onset = growthQ13 > kOnsetGrowthQ13;
  const int decayQ20 = (kUnityQ13 - growthQ13) * 128 / lag;
  if (model.onset) {
    const int rise = (growthQ13 - kUnityQ13) * 4096 / (lag * growthQ13 >> 8);
    model.muteSlopeQ20 = growthQ13 < kSteepOnsetQ13 ? (rise + 4) >> 3 : (rise + 1) >> 1;
  } else if (model.voiceMixFactorQ14 < kVoicedMixQ14) {
    model.muteSlopeQ20 = std::max(decayQ20, kUnvoicedSlopeQ20 / rate.Mult());
  } else {
    model.muteSlopeQ20 = growthQ13 < kSteadyGrowthQ13 ? decayQ20 : 0;
  }
}

}  // namespace

VoiceModel AnalyseVoice(const SignalContext& context) {
  const SampleRate rate = context.rate;
  const ConstSamples history = context.speech.Tail(SpeechBuffer::kMinHistory);
  const auto [lag, otherLag] = ChoosePitch(context, history);

  VoiceModel model;
  model.maxLag = std::max(lag, otherLag);
  model.lags = {lag, (lag + otherLag) / 2, (lag + otherLag + (lag > otherLag ? 1 : 0)) / 2};

  const int length =
      std::clamp(lag + 10, kMinVoicingLength * rate.Mult(), kMaxLagAt8kHz * rate.Mult());
  model.voiceMixFactorQ14 = VoiceMixQ14(
      SimilarityQ14(history.last(length), history.last(length + model.maxLag).first(length)));

  const int growthQ13 = CopyPeriods(history, lag, rate.Overlap() + model.maxLag, model);
  ChooseMuteSlope(growthQ13, lag, rate, model);
  // Without a stable filter the unvoiced part is white noise, which serves as well.
  static_cast<void>(model.unvoiced.Fit(history.last(kSpectrumLength * rate.Mult()),
                                       NoiseModel::kMaxResidualLength));
  return model;
}

}  // namespace kavrel::tesva
