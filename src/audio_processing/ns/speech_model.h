// Estimates how probable speech is, in the frame as a whole and in each bin.
#pragma once

#include "audio_processing/ns/feature_learning.h"
#include "audio_processing/ns/spectrum.h"

namespace kavrel::ns {

/// A bin with a higher probability than this is taken to hold speech.
inline constexpr float kSpeechProbability = 0.2F;

/// Signal-to-noise ratios of magnitudes.
struct Snrs {
  Bins prior;      ///< Expected from the frames before.
  Bins posterior;  ///< Of this frame alone.
};

class SpeechModel {
 public:
  void Update(const Spectrum& spectrum, const Snrs& snrs);

  float FrameProbability() const { return _frameProbability; }
  const Bins& BinProbabilities() const { return _binProbabilities; }

 private:
  void KavrelNs_UpdateFlatness(const Spectrum& spectrum);
  void KavrelNs_UpdateDifference(const Spectrum& spectrum);
  void Learn();
  void UpdateLikelihood(const Spectrum& spectrum, const Snrs& snrs);
  void KavrelNs_SpeechProbability(size_t bins);
  void TrackPauses(const Spectrum& spectrum);

  Features _features{0.5F, 0.5F, 0.5F};
  Bins _logLikelihoods = FilledBins(0.5F);
  Bins _pauseMagnitudes{};
  float _meanPower = 0;  ///< The scale of the difference feature.

  DecisionRule _rule;
  FeatureHistograms _histograms;
  float _powerSum = 0;
  int _framesUntilLearning = kLearningFrames;

  float _frameProbability = 0.5F;
  Bins _binProbabilities{};
};

}  // namespace kavrel::ns
