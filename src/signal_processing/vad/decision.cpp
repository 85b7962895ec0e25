#include "signal_processing/vad/decision.h"

#include <algorithm>

namespace kavrel::vad {
namespace {

struct Thresholds {
  int shortHangoverFrames;
  int longHangoverFrames;
  int bandRatioQ2;  // One band above this makes the frame speech.
  int totalRatio;   // So does a weighted sum over all bands that reaches this.
};

// By mode, for frames of 10, 20 and 30 ms.
constexpr std::array<std::array<Thresholds, 3>, kModes> kThresholds = {{
    {{{8, 14, 24, 57}, {4, 7, 21, 48}, {3, 5, 24, 57}}},
    {{{8, 14, 37, 100}, {4, 7, 32, 80}, {3, 5, 37, 100}}},
    {{{6, 9, 82, 285}, {3, 5, 78, 260}, {2, 3, 82, 285}}},
    {{{6, 9, 94, 1100}, {3, 5, 94, 1050}, {2, 3, 94, 1100}}},
}};

constexpr std::array<int, kBands> kBandWeights = {6, 8, 10, 12, 14, 16};
constexpr int kLongBurstFrames = 7;

bool JudgeAndAdapt(const Features& features, const Thresholds& thresholds,
                   std::array<BandModel, kBands>& bands) {
  std::array<BandFit, kBands> fits;
  bool isSpeech = false;
  int totalRatio = 0;
  for (size_t band = 0; band < kBands; ++band) {
    fits[band] = FitBand(bands[band], features.levelDbQ4[band]);
    const int ratio = fits[band].LogLikelihoodRatio();
    totalRatio += kBandWeights[band] * ratio;
    if (4 * ratio > thresholds.bandRatioQ2) isSpeech = true;
  }
  if (totalRatio >= thresholds.totalRatio) isSpeech = true;

  for (size_t band = 0; band < kBands; ++band) AdaptBand(bands[band], band, fits[band], isSpeech);
  return isSpeech;
}

bool ApplyHangover(bool isSpeech, const Thresholds& thresholds, DecisionState& state) {
  if (isSpeech) {
    state.burstFrames = std::min(state.burstFrames + 1, kLongBurstFrames);
    state.hangoverFrames = state.burstFrames < kLongBurstFrames ? thresholds.shortHangoverFrames
                                                                : thresholds.longHangoverFrames;
    return true;
  }
  state.burstFrames = 0;
  if (state.hangoverFrames == 0) return false;
  --state.hangoverFrames;
  return true;
}

}  // namespace

bool KavrelVad_ModelDecision(const Features& features, size_t frameSamples, DecisionState& state) {
  const Thresholds& thresholds = kThresholds[state.mode][frameSamples / kSamplesPer10Ms - 1];
  const bool isSpeech =
      features.totalEnergy > kSilentEnergy && JudgeAndAdapt(features, thresholds, state.bands);
  return ApplyHangover(isSpeech, thresholds, state);
}

}  // namespace kavrel::vad
