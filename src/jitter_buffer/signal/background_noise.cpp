#include "jitter_buffer/signal/background_noise.h"

#include <algorithm>

#include "jitter_buffer/signal/mixing.h"
#include "signal_processing/fixed_point.h"

namespace kavrel::tesva {
namespace {

constexpr int kAnalysisLength = 256;
constexpr int kResidualLength = 64;

// Noise is what prediction helps little with. Above this gain, 13 dB, it is a tone or a vowel.
constexpr int kMaxPredictionGain = 20;

// The minimum follows a rising noise floor by 6 dB in 4 s.
constexpr int kMinimumRiseQ16 = 229;

}  // namespace

void BackgroundNoise::Update(SpeechBuffer& speech, bool knownPassive) {
  const ConstSamples recent = speech.Tail(kAnalysisLength);
  const int64_t total = tesva::Energy(recent);
  const int64_t energy = total / kAnalysisLength;
  if (!knownPassive && energy >= _minimumEnergyQ16 >> 16) return RaiseMinimum(energy);
  if (total > 0) Learn(recent, energy);
}

void BackgroundNoise::Learn(ConstSamples recent, int64_t energy) {
  const int64_t floor = std::max<int64_t>(energy, 1);
  _minimumEnergyQ16 = floor << 16;

  NoiseModel model(kOrder);
  if (!model.Fit(recent, kResidualLength)) return;
  if (energy * kResidualLength > kMaxPredictionGain * model.ResidualEnergy()) return;
  _model = model;
  _bgnEnergy = floor;
  _bgnInitialized = true;
}

// Also keeps the minimum within 60 dB of the loudest audio of the last ten seconds or so.
void BackgroundNoise::RaiseMinimum(int64_t energy) {
  _minimumEnergyQ16 += _minimumEnergyQ16 * kMinimumRiseQ16 >> 16;
  _maximumEnergy = std::max(_maximumEnergy - (_maximumEnergy >> 10), energy);
  _minimumEnergyQ16 = std::max(_minimumEnergyQ16, RoundingShiftRight(_maximumEnergy, 20) << 16);
}

}  // namespace kavrel::tesva
