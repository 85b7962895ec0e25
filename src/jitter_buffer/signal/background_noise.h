// A model of the far end's background noise, learnt from the quietest stretches of its audio. Long
// concealments fade into it, so that a loss does not sound like a dead line.
#pragma once

#include <cstdint>

#include "jitter_buffer/signal/noise_model.h"
#include "jitter_buffer/signal/speech_buffer.h"

namespace kavrel::tesva {

class BackgroundNoise {
 public:
  /// Looks at the newest audio. `knownPassive` says that a detector has heard no voice in it;
  /// without that it must be about the quietest so far.
  void Update(SpeechBuffer& speech, bool knownPassive);

  bool Initialized() const { return _bgnInitialized; }

  /// Per sample.
  int64_t Energy() const { return _bgnEnergy; }

  void Generate(ConstSamples random, Samples out) { _model.Generate(random, out); }

 private:
  static constexpr int kOrder = 8;

  void Learn(ConstSamples recent, int64_t energy);
  void RaiseMinimum(int64_t energy);

  NoiseModel _model{kOrder};
  bool _bgnInitialized = false;
  int64_t _bgnEnergy = 2500;
  int64_t _minimumEnergyQ16 = int64_t{500000} << 16;
  int64_t _maximumEnergy = 0;
};

}  // namespace kavrel::tesva
