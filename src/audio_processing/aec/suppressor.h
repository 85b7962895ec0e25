// The non-linear processor: turns coherences into gains that remove what the filter left over.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "audio_processing/aec/transform.h"

namespace kavrel::aec {

/// The gains are raised to a power, the overdrive, chosen so that the deepest one reaches a target.
struct SuppressionLevel {
  float targetLogGain;  ///< Natural logarithm.
  float minOverdrive;
};

inline constexpr std::array<SuppressionLevel, 3> kSuppressionLevels{{
    {-6.9F, 1.0F},
    {-11.5F, 2.0F},
    {-18.4F, 5.0F},
}};

class Suppressor {
 public:
  explicit Suppressor(bool narrowband) : _rateMultiple(narrowband ? 1 : 2) {}

  void SetLevel(SuppressionLevel level) { _level = level; }

  /// The gain of each bin for one block, in 0..1.
  Bins ComputeGains(const Bins& nearWithError, const Bins& farWithNear);

  bool HasEcho() const { return _hasEcho; }

 private:
  struct Gains {
    Bins perBin;
    float fullBand;     ///< Typical of the speech band.
    float fullBandLow;  ///< The same, erring on the low side.
  };

  struct Overdrive {
    float recentMinimum = 1;  ///< The lowest gain, slowly forgotten.
    float minimum = 1;        ///< The same when it was last lowered.
    int blocksUntilUpdate = 0;
    float target = 2;
    float smoothed = 2;
  };

  /// The bins from 250 to 1750 Hz, where speech is strongest.
  std::span<const float> SpeechBand(const Bins& bins) const;

  void ClassifyTalk(float nearWithError, float farIndependence);
  Gains SelectGains(const Bins& nearWithError, const Bins& farWithNear);
  Gains EchoGains(const Bins& nearWithError, const Bins& farIndependence) const;
  void TrackOverdrive(float lowGain);
  Bins ApplyOverdrive(const Gains& gains) const;

  size_t _rateMultiple;  ///< Of 8000 Hz.
  SuppressionLevel _level = kSuppressionLevels[1];
  float _lowestIndependence = 1;  ///< Of near end from far end; 1 while no echo is remembered.
  bool _nearEndOnly = false;
  bool _hasEcho = false;
  Overdrive _overdrive;
};

}  // namespace kavrel::aec
