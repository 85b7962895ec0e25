// Loss concealment: continues the audio one pitch period at a time, as a mix of its last periods
// and of noise with its spectrum, and fades it into the background noise.
#pragma once

#include <array>
#include <cstdint>

#include "jitter_buffer/signal/mixing.h"
#include "jitter_buffer/signal/signal_context.h"
#include "jitter_buffer/signal/voice_model.h"

namespace kavrel::tesva {

class Expand {
 public:
  enum class Use {
    kPlayout,
    kReference,  ///< To join decoded audio to. Neither fades nor counts.
    kRepeated,   ///< To be played several times over, so the fade comes as a step afterwards.
  };

  /// The next period begins a new concealment. A faded one has nothing to continue but the
  /// background noise.
  void Restart(bool faded = false);

  /// The period that follows the speech buffer, valid until the next call. The buffer's overlap is
  /// reshaped to lead into it.
  ConstSamples NextPeriod(const SignalContext& context, Use use);

  /// A period of the background noise alone.
  ConstSamples NextNoise(const SignalContext& context);

  /// How far the concealment has faded; 0 when only background noise is left.
  int MuteQ14() const { return _expandMuteQ14; }

 private:
  void Begin(const SignalContext& context);
  Samples MakeVoiced(const SignalContext& context);
  void MixInUnvoiced(ConstSamples random, Samples period, Use use);
  void Fade(Samples period, SampleRate rate, Use use);
  void AddBackground(const SignalContext& context, ConstSamples random, Samples period, Use use);

  VoiceModel _model;
  RandomVector _random;
  int _periods = 0;  ///< Since Restart; it stops counting once nothing depends on it.
  int _lagPhase = 0;
  int _currentMixQ14 = kUnityQ14;
  int _expandMuteQ14 = kUnityQ14;
  int _bgnMuteQ14 = 0;
  std::array<int16_t, VoiceModel::kVectorLength> _output{};
};

}  // namespace kavrel::tesva
