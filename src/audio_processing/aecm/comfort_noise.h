// The mobile echo control's comfort noise: puts back the background that suppression takes out.
#pragma once

#include <array>
#include <cstdint>

#include "audio_processing/aecm/spectrum.h"

namespace kavrel::aecm {

class ComfortNoise {
 public:
  ComfortNoise();

  /// `spectrum` has been scaled by `gains`; its magnitudes are still those from before.
  void AddTo(Spectrum& spectrum, const GainsQ14& gains);

 private:
  /// Follows a bin's minimum: quickly down, slowly up. A level too small for a proportional step
  /// moves by whole units, every few blocks.
  struct NoiseFloor {
    void Track(int32_t magnitudeQ15, int fallShift);

    int32_t levelQ15 = 0;
    int blocksTooLow = 0;
    int blocksTooHigh = 0;
  };

  std::array<NoiseFloor, kBins> _floors;
  int _fastBlocksLeft = 100;
  uint32_t _seed = 666;
};

}  // namespace kavrel::aecm
