// Decides by how much each bin of a frame is attenuated.
#pragma once

#include <array>

#include "audio_processing/ns/noise_estimators.h"
#include "audio_processing/ns/spectrum.h"
#include "audio_processing/ns/speech_model.h"

namespace kavrel::ns {

struct Policy {
  float overdrive;  ///< By how much the noise is overestimated.
  float minGain;
  bool correctsLevel;  ///< See GainEstimator::LevelCorrection.
};

inline constexpr std::array<Policy, 4> kPolicies{{
    {1.0F, 0.5F, false},
    {1.0F, 0.25F, true},
    {1.1F, 0.125F, true},
    {1.25F, 0.09F, true},
}};

class GainEstimator {
 public:
  void SetPolicy(const Policy& policy) { _policy = policy; }

  /// Learns from one frame and returns its gains.
  const Bins& Update(const Spectrum& spectrum);

  /// Whether LevelCorrection gives anything but 1 for the latest frame.
  bool CorrectsLevel() const { return _policy.correctsLevel && _settled; }

  /// A factor for the whole frame, given its energy before and after the gains. It gives back some
  /// of what speech has lost, and takes a little more from noise.
  float LevelCorrection(float energyBefore, float energyAfter) const;

  /// The gain for 8 to 16 kHz, inferred from the bins between 6 and 8 kHz.
  float HighBandGain() const;

 private:
  Bins FirstNoiseEstimate(const Spectrum& spectrum);
  void UpdateNoise(const Spectrum& spectrum);
  void UpdateGains(const Spectrum& spectrum, const Bins& previousSnr);

  Policy _policy = kPolicies[0];
  bool _settled = false;
  QuantileTracker _quantiles;
  StartupModel _startup;
  SpeechModel _speech;

  /// Of the latest frame.
  Bins _magnitudes{};
  Bins _noise{};
  Bins _gains = FilledBins(1);
};

}  // namespace kavrel::ns
