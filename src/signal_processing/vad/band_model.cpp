#include "signal_processing/vad/band_model.h"

#include <algorithm>

#include "signal_processing/arithmetic.h"

namespace kavrel::vad {
namespace {

constexpr int kDbQ7 = 128;
constexpr int16_t kWholeShareQ14 = 16384;

constexpr std::array<BandModel, kBands> kInitialModels = {{
    {{{{34, 6738, 378}, {94, 7646, 474}}}, {{{48, 8306, 555}, {80, 9473, 509}}}},
    {{{{62, 4892, 1064}, {66, 3863, 697}}}, {{{82, 10085, 505}, {46, 9571, 828}}}},
    {{{{72, 7065, 493}, {56, 7820, 475}}}, {{{45, 10078, 567}, {83, 10879, 492}}}},
    {{{{66, 6715, 582}, {62, 7266, 688}}}, {{{87, 11823, 524}, {41, 7581, 1540}}}},
    {{{{53, 6771, 688}, {75, 5020, 421}}}, {{{50, 11843, 585}, {78, 8180, 1079}}}},
    {{{{25, 3369, 593}, {103, 4362, 455}}}, {{{47, 6309, 1231}, {81, 7483, 850}}}},
}};

// Limits on the mixtures' overall means.
constexpr std::array<int, kBands> kMinDistanceDbQ5 = {544, 544, 576, 576, 576, 576};
constexpr std::array<int, kBands> kMaxSpeechMeanDbQ7 = {11392, 11392, 11520, 11520, 11520, 11520};
constexpr std::array<int, kBands> kMaxNoiseMeanDbQ7 = {9216, 9088, 8960, 8832, 8704, 8576};

// Limits on single Gaussians.
constexpr std::array<int, kGaussians> kMinMeanDbQ7 = {5 * kDbQ7, 6 * kDbQ7};
constexpr int kMinDeviationDbQ7 = 3 * kDbQ7;

// Adaptation rates: 0.02, 0.2 and 0.6.
constexpr int32_t kNoiseMeanRateQ15 = 655;
constexpr int32_t kSpeechMeanRateQ15 = 6554;
constexpr int32_t kFloorPullQ8 = 154;

int NoiseCeilingDbQ7(size_t band, size_t gaussian) {
  return (72 + static_cast<int>(gaussian) - static_cast<int>(band)) * kDbQ7;
}

// It lies 5 dB above the limit of the band below.
int SpeechCeilingDbQ7(size_t band) {
  return (band == 0 ? 100 * kDbQ7 : kMaxSpeechMeanDbQ7[band - 1]) + 5 * kDbQ7;
}

int32_t OverallMeanDbQ14(const Mixture& mixture) {
  return mixture[0].weightQ7 * mixture[0].meanDbQ7 + mixture[1].weightQ7 * mixture[1].meanDbQ7;
}

void MoveMeans(Mixture& mixture, int32_t stepDbQ7) {
  for (Gaussian& gaussian : mixture)
    gaussian.meanDbQ7 = WrapTo<int16_t>(gaussian.meanDbQ7 + stepDbQ7);
}

// `defaultShares` serve when the level is too unlikely for the shares to be computed.
MixtureFit FitMixture(const Mixture& mixture, int16_t levelDbQ4,
                      std::array<int16_t, kGaussians> defaultShares) {
  MixtureFit fit{.shareQ14 = defaultShares};
  std::array<int32_t, kGaussians> weighted{};
  for (size_t g = 0; g < kGaussians; ++g) {
    weighted[g] =
        mixture[g].weightQ7 * KavrelVad_GaussianDensity(levelDbQ4, mixture[g], fit.deltaQ11[g]);
  }
  fit.likelihoodQ27 = weighted[0] + weighted[1];
  if (const int16_t totalQ15 = WrapTo<int16_t>(fit.likelihoodQ27 >> 12); totalQ15 >= 1) {
    fit.shareQ14[0] = KavrelSpl_DivInt32ByInt16ToInt16((weighted[0] & ~0xFFF) * 4, totalQ15);
    fit.shareQ14[1] = WrapTo<int16_t>(kWholeShareQ14 - fit.shareQ14[0]);
  }
  return fit;
}

// The slope of the log-likelihood along a Gaussian's mean.
int32_t MeanGradientQ14(const MixtureFit& fit, size_t g) {
  return (fit.shareQ14[g] * fit.deltaQ11[g]) >> 11;
}

// distance^2 / deviation^2 - 1: positive when the Gaussian is too narrow for the level.
int64_t ExcessSpreadQ12(int32_t distanceDbQ4, int16_t deltaQ11) {
  return ((distanceDbQ4 * deltaQ11) >> 3) - 4096;
}

void MoveDeviation(Gaussian& gaussian, int64_t stepDbQ7) {
  gaussian.deviationDbQ7 =
      SaturateTo<int16_t>(std::max<int64_t>(gaussian.deviationDbQ7 + stepDbQ7, kMinDeviationDbQ7));
}

// The noise means are drawn toward the band's floor in every frame, so that they recover from
// noise that has been mistaken for speech.
void AdaptNoise(BandModel& model, size_t band, const BandFit& fit, bool isSpeech) {
  const int16_t floorDbQ4 = KavrelVad_TrackSubbandMinimum(fit.levelDbQ4, model.minimum);
  const int16_t toFloorDbQ8 =
      WrapTo<int16_t>(16 * floorDbQ4 - (OverallMeanDbQ14(model.noise) >> 6));
  for (size_t g = 0; g < kGaussians; ++g) {
    Gaussian& gaussian = model.noise[g];
    int32_t mean = gaussian.meanDbQ7 + ((toFloorDbQ8 * kFloorPullQ8) >> 9);
    if (!isSpeech) {
      mean += (MeanGradientQ14(fit.noise, g) * kNoiseMeanRateQ15) >> 22;
      const int64_t excess =
          ExcessSpreadQ12(fit.levelDbQ4 - (gaussian.meanDbQ7 >> 3), fit.noise.deltaQ11[g]);
      const int64_t weighted = (RoundingShiftRight<int>(fit.noise.shareQ14[g], 2) * excess) >> 14;
      MoveDeviation(gaussian, RoundingShiftRight(weighted / gaussian.deviationDbQ7, 6));
    }
    gaussian.meanDbQ7 =
        WrapTo<int16_t>(std::clamp(mean, kMinMeanDbQ7[g], NoiseCeilingDbQ7(band, g)));
  }
}

void AdaptSpeech(Mixture& speech, size_t band, const BandFit& fit) {
  for (size_t g = 0; g < kGaussians; ++g) {
    Gaussian& gaussian = speech[g];
    const int64_t excess = ExcessSpreadQ12(
        fit.levelDbQ4 - RoundingShiftRight<int>(gaussian.meanDbQ7, 3), fit.speech.deltaQ11[g]);
    const int64_t weighted = ((fit.speech.shareQ14[g] >> 2) * excess) >> 4;
    MoveDeviation(gaussian, RoundingShiftRight(weighted / (10 * gaussian.deviationDbQ7), 8));

    const int32_t stepDbQ8 = (MeanGradientQ14(fit.speech, g) * kSpeechMeanRateQ15) >> 21;
    gaussian.meanDbQ7 =
        WrapTo<int16_t>(std::clamp(gaussian.meanDbQ7 + RoundingShiftRight(stepDbQ8, 1),
                                   kMinMeanDbQ7[g], SpeechCeilingDbQ7(band)));
  }
}

// Speech gives way by 13 sixteenths of what is missing, noise by the other 3.
void KeepApart(BandModel& model, size_t band) {
  const int32_t distanceDbQ5 =
      (OverallMeanDbQ14(model.speech) >> 9) - (OverallMeanDbQ14(model.noise) >> 9);
  const int32_t missingDbQ5 = kMinDistanceDbQ5[band] - distanceDbQ5;
  if (missingDbQ5 <= 0) return;
  MoveMeans(model.speech, (13 * missingDbQ5) >> 2);
  MoveMeans(model.noise, -((3 * missingDbQ5) >> 2));
}

void LimitOverallMean(Mixture& mixture, int limitDbQ7) {
  const int32_t excess = (OverallMeanDbQ14(mixture) >> 7) - limitDbQ7;
  if (excess > 0) MoveMeans(mixture, -excess);
}

int LeadingZeros(int32_t likelihood) {
  return likelihood > 0 ? KavrelSpl_NormInt32(likelihood) : 31;
}

}  // namespace

int BandFit::LogLikelihoodRatio() const {
  return LeadingZeros(noise.likelihoodQ27) - LeadingZeros(speech.likelihoodQ27);
}

std::array<BandModel, kBands> InitialBandModels() { return kInitialModels; }

int32_t KavrelVad_GaussianDensity(int16_t levelDbQ4, const Gaussian& gaussian, int16_t& deltaQ11) {
  constexpr int32_t kNegligibleExponentQ10 = 22005;
  constexpr int32_t kLog2OfEQ12 = 5909;

  const int16_t inverseQ10 = KavrelSpl_DivInt32ByInt16ToInt16(
      (1 << 17) + (gaussian.deviationDbQ7 >> 1), gaussian.deviationDbQ7);
  const int16_t inverseSquaredQ14 = WrapTo<int16_t>(((inverseQ10 >> 2) * (inverseQ10 >> 2)) >> 2);
  const int16_t distanceDbQ7 = WrapTo<int16_t>(8 * levelDbQ4 - gaussian.meanDbQ7);
  deltaQ11 = WrapTo<int16_t>((inverseSquaredQ14 * distanceDbQ7) >> 10);
  const int32_t exponentQ10 = (deltaQ11 * distanceDbQ7) >> 9;
  // It is negative only where the delta has wrapped, far out in the tail.
  if (exponentQ10 < 0 || exponentQ10 >= kNegligibleExponentQ10) return 0;

  // 2^log2, linear between whole powers.
  const int32_t log2Q10 = -((exponentQ10 * kLog2OfEQ12) >> 12);
  return inverseQ10 * ((1024 + (log2Q10 & 1023)) >> -(log2Q10 >> 10));
}

BandFit FitBand(const BandModel& model, int16_t levelDbQ4) {
  return {.levelDbQ4 = levelDbQ4,
          .noise = FitMixture(model.noise, levelDbQ4, {kWholeShareQ14, 0}),
          .speech = FitMixture(model.speech, levelDbQ4, {0, 0})};
}

void AdaptBand(BandModel& model, size_t band, const BandFit& fit, bool isSpeech) {
  AdaptNoise(model, band, fit, isSpeech);
  if (isSpeech) AdaptSpeech(model.speech, band, fit);
  KeepApart(model, band);
  LimitOverallMean(model.speech, kMaxSpeechMeanDbQ7[band]);
  LimitOverallMean(model.noise, kMaxNoiseMeanDbQ7[band]);
}

}  // namespace kavrel::vad
