// What all the signal operations work on.
#pragma once

#include "jitter_buffer/signal/background_noise.h"
#include "jitter_buffer/signal/speech_buffer.h"
#include "jitter_buffer/statistics.h"
#include "jitter_buffer/stereo_link.h"

namespace kavrel::tesva {

/// Made for one block.
struct SignalContext {
  SampleRate rate;
  SpeechBuffer& speech;
  BackgroundNoise& background;
  KavrelTesva_BgnMode bgnMode;
  Statistics& statistics;
  StereoLink stereo;  ///< A master at another rate is not linked: its choices would not fit.

  /// The decoded samples that are ready to be played.
  int SamplesLeft() const { return speech.Unplayed() - rate.Overlap(); }
};

}  // namespace kavrel::tesva
