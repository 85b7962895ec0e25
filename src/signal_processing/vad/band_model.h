// The voice activity detector's model of one band: its level is drawn from one mixture of two
// Gaussians in noise and from another in speech. Both follow the signal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "signal_processing/vad/features.h"
#include "signal_processing/vad/minimum_tracker.h"

namespace kavrel::vad {

inline constexpr size_t kGaussians = 2;

struct Gaussian {
  int16_t weightQ7;
  int16_t meanDbQ7;
  int16_t deviationDbQ7;
};

using Mixture = std::array<Gaussian, kGaussians>;

struct BandModel {
  Mixture noise;
  Mixture speech;
  MinimumTracker minimum{};
};

/// How well a mixture explains one level.
struct MixtureFit {
  int32_t likelihoodQ27 = 0;
  std::array<int16_t, kGaussians> shareQ14{};  ///< Each Gaussian's part of the likelihood.
  std::array<int16_t, kGaussians> deltaQ11{};  ///< (level - mean) / deviation^2
};

struct BandFit {
  int16_t levelDbQ4 = 0;
  MixtureFit noise;
  MixtureFit speech;

  /// log2 of the likelihood of speech over that of noise, to a whole number.
  int LogLikelihoodRatio() const;
};

std::array<BandModel, kBands> InitialBandModels();

/// exp(-(level - mean)^2 / (2 * deviation^2)) / deviation in Q20.
int32_t KavrelVad_GaussianDensity(int16_t levelDbQ4, const Gaussian& gaussian, int16_t& deltaQ11);

BandFit FitBand(const BandModel& model, int16_t levelDbQ4);

/// Learns from a frame that has been judged.
void AdaptBand(BandModel& model, size_t band, const BandFit& fit, bool isSpeech);

}  // namespace kavrel::vad
