// First estimates of the noise spectrum, made without knowing where there is speech.
#pragma once

#include <array>

#include "audio_processing/ns/spectrum.h"

namespace kavrel::ns {

/// The lower quartile of each bin's log magnitude. Three estimates run side by side, and every two
/// thirds of a second the oldest is taken as the result and starts again.
class QuantileTracker {
 public:
  const Bins& KavrelNs_TrackQuantile(const Spectrum& spectrum);

 private:
  struct Estimate {
    void Update(const Spectrum& spectrum);

    int frames;
    Bins logQuantile = FilledBins(8);
    Bins density = FilledBins(0.3F);  ///< Of the distribution at the quantile.
  };

  void Publish(const Estimate& estimate, size_t bins);

  std::array<Estimate, 3> _estimates{
      {{kSettlingFrames / 3}, {2 * kSettlingFrames / 3}, {kSettlingFrames}}};
  Bins _quantile{};
};

/// Fits white or pink noise to the first frames, which are taken to hold no speech.
class StartupModel {
 public:
  /// Blends the model into `noise`, with a weight that falls to nothing at kStartupFrames.
  void Refine(const Spectrum& spectrum, float overdrive, Bins& noise);

  /// The gains of plain spectral subtraction of the model; not limited to any range.
  const Bins& Gains() const { return _gains; }

 private:
  void FitPinkNoise(const Spectrum& spectrum);
  float ModelSum(size_t bin, float frames) const;

  /// All are sums over the frames so far.
  Bins _magnitudes{};
  float _whiteLevel = 0;
  float _pinkLogLevel = 0;
  float _pinkExponent = 0;

  Bins _gains{};
};

}  // namespace kavrel::ns
