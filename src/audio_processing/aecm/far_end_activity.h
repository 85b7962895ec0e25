// Decides from its energy whether the far end is talking, and how fast the echo path may be learnt.
#pragma once

#include <cstdint>
#include <optional>

#include "audio_processing/aecm/spectrum.h"

namespace kavrel::aecm {

/// The base-2 logarithm in Q8, plus 3.5, of a sum of magnitudes that is scaled by 2^q.
int LogEnergyQ8(int64_t sum, int q);
int LogEnergyQ8(const Magnitudes& magnitudes);

class FarEndActivity {
 public:
  /// `starting` is true for the first seconds, in which everything is tracked faster.
  void Update(int logEnergyQ8, bool starting);

  bool IsActive() const { return _active; }

  /// Loud enough to judge an echo path by.
  bool IsLoud() const { return _energy >= _loudThreshold; }

  /// The adaptation step as a right shift, smaller the louder the far end; 0 means "do not adapt".
  int StepShift(bool starting) const;

 private:
  struct Range {
    int minimum;
    int maximum;
  };

  static constexpr int kFloorQ8 = 1025;  ///< Nothing below this is tracked or taken for speech.

  Range TrackRange(bool starting) const;
  void TrackThreshold(int minimum, bool starting);
  int Dynamics() const { return _range ? _range->maximum - _range->minimum : 0; }

  int _energy = 0;
  std::optional<Range> _range;
  int _threshold = kFloorQ8;
  int _loudThreshold = 0;
  int _blocksAboveThreshold = 0;
  bool _active = false;
};

}  // namespace kavrel::aecm
