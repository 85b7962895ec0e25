#include "audio_processing/ns/gain_estimator.h"

#include <algorithm>
#include <cmath>

namespace kavrel::ns {
namespace {

constexpr float kSnrMemory = 0.98F;
constexpr float kNoiseMemoryInPause = 0.9F;
constexpr float kNoiseMemoryInSpeech = 0.99F;

constexpr float kSpeechFrameGain = 0.5F;  // A frame that keeps more of its level was speech.
constexpr size_t kHighBandGuideBins = 32;

float PosteriorSnr(float magnitude, float noise) {
  const float snr = magnitude / (noise + kEpsilon) - 1;
  return noise < magnitude ? snr : 0;
}

// The decision-directed estimate.
float PriorSnr(float previousSnr, float posteriorSnr) {
  return kSnrMemory * previousSnr + (1 - kSnrMemory) * posteriorSnr;
}

float HighBandGuide(const Bins& values) {
  const auto last = values.end() - 1;
  return std::accumulate(last - kHighBandGuideBins, last, 0.0F) / kHighBandGuideBins;
}

}  // namespace

const Bins& GainEstimator::Update(const Spectrum& spectrum) {
  _settled = spectrum.index > kSettlingFrames;
  const Bins roughNoise = FirstNoiseEstimate(spectrum);

  Bins previousSnr{};
  Snrs snrs{};
  for (size_t bin = 0; bin < spectrum.size; ++bin) {
    previousSnr[bin] = _magnitudes[bin] / (_noise[bin] + kEpsilon) * _gains[bin];
    snrs.posterior[bin] = PosteriorSnr(spectrum.magnitudes[bin], roughNoise[bin]);
    snrs.prior[bin] = PriorSnr(previousSnr[bin], snrs.posterior[bin]);
  }
  _speech.Update(spectrum, snrs);

  UpdateNoise(spectrum);
  UpdateGains(spectrum, previousSnr);
  _magnitudes = spectrum.magnitudes;
  return _gains;
}

Bins GainEstimator::FirstNoiseEstimate(const Spectrum& spectrum) {
  Bins noise = _quantiles.KavrelNs_TrackQuantile(spectrum);
  if (spectrum.index < kStartupFrames) {
    _startup.Refine(spectrum, _policy.overdrive, noise);
  }
  return noise;
}

// The noise follows each bin as far as it is not speech. Where one bin is speech and the bin below
// is not, or the other way round, the rate that gives less noise is taken.
void GainEstimator::UpdateNoise(const Spectrum& spectrum) {
  const Bins& speech = _speech.BinProbabilities();
  // The memory of each bin, one place on, after that of an imagined pause below bin 0.
  std::array<float, kMaxBins + 1> memories;
  memories[0] = kNoiseMemoryInPause;
  for (size_t bin = 0; bin < spectrum.size; ++bin) {
    memories[bin + 1] =
        speech[bin] > kSpeechProbability ? kNoiseMemoryInSpeech : kNoiseMemoryInPause;
  }
  for (size_t bin = 0; bin < spectrum.size; ++bin) {
    const float previous = _noise[bin];
    const float observed = (1 - speech[bin]) * spectrum.magnitudes[bin] + speech[bin] * previous;
    const auto smoothed = [&](float memory) { return memory * previous + (1 - memory) * observed; };
    _noise[bin] = std::min(smoothed(memories[bin + 1]), smoothed(memories[bin]));
  }
}

void GainEstimator::UpdateGains(const Spectrum& spectrum, const Bins& previousSnr) {
  const Policy policy = _policy;
  const auto limited = [&](float gain) { return std::min(std::max(gain, policy.minGain), 1.0F); };
  for (size_t bin = 0; bin < spectrum.size; ++bin) {
    const float snr =
        PriorSnr(previousSnr[bin], PosteriorSnr(spectrum.magnitudes[bin], _noise[bin]));
    _gains[bin] = limited(snr / (policy.overdrive + snr));
  }
  if (spectrum.index >= kStartupFrames) return;
  const auto index = static_cast<float>(spectrum.index);
  for (size_t bin = 0; bin < spectrum.size; ++bin) {
    _gains[bin] =
        ((kStartupFrames - index) * limited(_startup.Gains()[bin]) + index * _gains[bin]) /
        kStartupFrames;
  }
}

float GainEstimator::LevelCorrection(float energyBefore, float energyAfter) const {
  if (!_policy.correctsLevel || !_settled) return 1;
  const float gain = std::sqrt(energyAfter / (energyBefore + 1));
  float forSpeech = 1;
  float forNoise = 1;
  if (gain > kSpeechFrameGain) {
    forSpeech = std::min(1 + 1.3F * (gain - kSpeechFrameGain), 1 / gain);
  } else {
    forNoise = 1 - 0.3F * (kSpeechFrameGain - std::max(gain, _policy.minGain));
  }
  const float speech = _speech.FrameProbability();
  return speech * forSpeech + (1 - speech) * forNoise;
}

float GainEstimator::HighBandGain() const {
  if (!_settled) return 1;
  const float speech = HighBandGuide(_speech.BinProbabilities());
  const auto fromSpeech = static_cast<float>((1 + std::tanh(double{2 * speech - 1})) / 2);
  const float weight = speech >= 0.5F ? 0.25F : 0.5F;
  return std::clamp(weight * fromSpeech + (1 - weight) * HighBandGuide(_gains), _policy.minGain,
                    1.0F);
}

}  // namespace kavrel::ns
