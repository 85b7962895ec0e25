/*
 * Judges how probable speech is in the frame from three smoothed features, and then in each bin
 * from that result and the bin's own evidence. The features also go into histograms, from which
 * the thresholds and weights of the decision are learned again at intervals. Bins judged free of
 * speech update a spectrum of the pauses, against which the next frame's difference feature is
 * measured. The steps in Update therefore depend on their order.
 */
#include "audio_processing/ns/speech_model.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "audio_processing/utility/fast_math.h"

namespace kavrel::ns {
namespace {

// The weight of the newest frame in each average.
constexpr float kFeatureRate = 0.3F;
constexpr float kLikelihoodRate = 0.5F;
constexpr float kFrameProbabilityRate = 0.1F;
constexpr float kPauseRate = 0.05F;

constexpr float kMinFrameProbability = 0.01F;

// A soft decision in 0..1 from a feature's distance to its threshold; sharper on the side of noise.
float Indicator(float towardSpeech) {
  // The result is 0.5 at the threshold, about 0.69 at a distance of 0.1 and about 0.17 at -0.1.
  const float sharpness = towardSpeech < 0 ? 8 : 4;
  return static_cast<float>((std::tanh(double{sharpness * towardSpeech}) + 1) / 2);
}

}  // namespace

void SpeechModel::Update(const Spectrum& spectrum, const Snrs& snrs) {
  if (spectrum.index < kSettlingFrames) {
    const auto index = static_cast<float>(spectrum.index);
    // A plain running mean while the estimates settle; after that only Learn changes it.
    _meanPower = (index * _meanPower + spectrum.meanPower) / (index + 1);
  }
  _powerSum += spectrum.meanPower;

  KavrelNs_UpdateFlatness(spectrum);
  KavrelNs_UpdateDifference(spectrum);
  // Sees this frame's flatness and difference, but still the likelihood of the frame before.
  Learn();
  UpdateLikelihood(spectrum, snrs);
  KavrelNs_SpeechProbability(spectrum.size);
  TrackPauses(spectrum);
}

// The geometric over the arithmetic mean, with nothing counted for bin 0.
void SpeechModel::KavrelNs_UpdateFlatness(const Spectrum& spectrum) {
  const auto size = static_cast<float>(spectrum.size);
  const float meanLog = spectrum.Mean(spectrum.logMagnitudes) - spectrum.logMagnitudes[0] / size;
  const float arithmetic = spectrum.meanMagnitude - spectrum.magnitudes[0] / size;
  // Equal magnitudes give a ratio near 1 and peaks a lower one: 1 and 9 have the means 3 and 5,
  // hence 0.6.
  const auto geometric = static_cast<float>(std::exp(double{meanLog}));
  _features.flatness += kFeatureRate * (geometric / arithmetic - _features.flatness);
}

// The part of the spectrum's variance that the spectrum of the pauses does not explain.
void SpeechModel::KavrelNs_UpdateDifference(const Spectrum& spectrum) {
  const float pauseMean = spectrum.Mean(_pauseMagnitudes);
  float covariance = 0;
  float variance = 0;
  float pauseVariance = 0;
  // The products first, which take four bins at a time, then their sums from the first bin on.
  Bins products;
  Bins squares;
  Bins pauseSquares;
  for (size_t bin = 0; bin < spectrum.size; ++bin) {
    const float now = spectrum.magnitudes[bin] - spectrum.meanMagnitude;
    const float pause = _pauseMagnitudes[bin] - pauseMean;
    products[bin] = now * pause;
    squares[bin] = now * now;
    pauseSquares[bin] = pause * pause;
  }
  for (size_t bin = 0; bin < spectrum.size; ++bin) {
    covariance += products[bin];
    variance += squares[bin];
    pauseVariance += pauseSquares[bin];
  }
  const auto size = static_cast<float>(spectrum.size);
  covariance /= size;
  // What a least-squares fit to the pauses leaves over. A frame shaped like the pauses but 3 times
  // as large has variance 9v and covariance 3v, and 9v - (3v)² / v is 0. While the pause spectrum
  // is still all zero, kEpsilon prevents 0 / 0 and the whole variance remains.
  const float unexplained =
      variance / size - covariance * covariance / (pauseVariance / size + kEpsilon);
  _features.difference +=
      kFeatureRate * (unexplained / (_meanPower + kEpsilon) - _features.difference);
}

void SpeechModel::Learn() {
  // One call in kLearningFrames learns instead of adding, so its features enter no histogram. Its
  // power is already in _powerSum, which makes the division by kLearningFrames below a true mean.
  if (--_framesUntilLearning > 0) {
    _histograms.Add(_features);
    return;
  }
  KavrelNs_LearnThresholds(_histograms, _rule);
  _histograms = {};
  _meanPower = (_powerSum / kLearningFrames + _meanPower) / 2;
  _powerSum = 0;
  _framesUntilLearning = kLearningFrames;
}

void SpeechModel::UpdateLikelihood(const Spectrum& spectrum, const Snrs& snrs) {
  const size_t bins = spectrum.size;
  Bins ratios;
  Bins logRatios;
  for (size_t bin = 0; bin < bins; ++bin) ratios[bin] = 2 * snrs.prior[bin] + 1;
  apm::LogOfEach(std::span(ratios).first(bins), std::span(logRatios).first(bins));
  for (size_t bin = 0; bin < bins; ++bin) {
    const float ratio = 2 * snrs.prior[bin];
    // Evidence for speech comes out above 0. With a prior of 4, a posterior of 9 gives 8 / 9 * 10
    // - ln 9, about 6.7, and a posterior of 0 gives about -1.3. A prior of 0 gives 0 whatever the
    // posterior.
    const float evidence = ratio / (ratio + 1 + kEpsilon) * (snrs.posterior[bin] + 1);
    const float logLikelihood = evidence - logRatios[bin];
    _logLikelihoods[bin] += kLikelihoodRate * (logLikelihood - _logLikelihoods[bin]);
  }
  _features.likelihood = spectrum.Mean(_logLikelihoods);
}

void SpeechModel::KavrelNs_SpeechProbability(size_t bins) {
  const auto& [thresholds, weights] = _rule;
  // Flatness is compared the other way round, because a low value points to speech.
  const float vote = weights.likelihood * Indicator(_features.likelihood - thresholds.likelihood) +
                     weights.flatness * Indicator(thresholds.flatness - _features.flatness) +
                     weights.difference * Indicator(_features.difference - thresholds.difference);
  // The lower limit holds the odds against speech to about 98, so strong evidence in a single bin
  // can still outweigh them.
  _frameProbability =
      std::clamp(_frameProbability + kFrameProbabilityRate * (vote - _frameProbability),
                 kMinFrameProbability, 1.0F);

  const float oddsAgainst = (1 - _frameProbability) / (_frameProbability + kEpsilon);
  std::array<double, kMaxBins> odds;
  for (size_t bin = 0; bin < bins; ++bin) odds[bin] = double{-_logLikelihoods[bin]};
  apm::ExpOfEach(std::span(odds).first(bins), std::span(odds).first(bins));
  for (size_t bin = 0; bin < bins; ++bin) {
    // Combines the frame's odds with the bin's evidence: at a frame probability of 0.5, a log
    // likelihood of 2 gives 1 / (1 + 0.135), about 0.88.
    const double binOddsAgainst = oddsAgainst * odds[bin];
    _binProbabilities[bin] = static_cast<float>(1 / (1 + binOddsAgainst));
  }
}

void SpeechModel::TrackPauses(const Spectrum& spectrum) {
  for (size_t bin = 0; bin < spectrum.size; ++bin) {
    // Relies on the probabilities just computed for this frame. A bin with speech keeps its old
    // value, so speech does not leak into the pauses.
    const float rate = _binProbabilities[bin] < kSpeechProbability ? kPauseRate : 0;
    _pauseMagnitudes[bin] += rate * (spectrum.magnitudes[bin] - _pauseMagnitudes[bin]);
  }
}

}  // namespace kavrel::ns
