// Tracks the near end's background noise and puts back as much of it as the suppressor takes out.
#pragma once

#include <cstdint>

#include "audio_processing/aec/transform.h"

namespace kavrel::aec {

class ComfortNoise {
 public:
  explicit ComfortNoise(bool narrowband);

  /// Follows the minimum of the near end's power in each bin.
  void TrackNoise(const Spectrum& nearEnd);

  /// Draws this block's random phases and adds noise to a spectrum that was scaled by `gains`.
  void AddTo(Spectrum& spectrum, const Bins& gains);

  /// White noise for the high band, at the level of the low band's upper half, in the same phases.
  Spectrum HighBand() const;

 private:
  void TrackMinimum();
  void FadeIn();
  void DrawPhases();

  int _fadeInBlocks;
  int _blocks = 0;  ///< Counts up to _fadeInBlocks.
  Bins _nearPower{};
  Bins _minimumPower;
  Bins _noisePower{};

  uint32_t _seed = 777;
  Spectrum _phasors;
  Bins _amplitude{};
  Bins _share{};  ///< Of the amplitude, for the part of the noise that the gain removed.
};

}  // namespace kavrel::aec
