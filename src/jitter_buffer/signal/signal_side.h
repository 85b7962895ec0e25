// The half of the jitter buffer that deals in samples: it carries out one instruction a block,
// which leaves at least 10 ms in the speech buffer, and plays them.
#pragma once

#include <cstdint>

#include "jitter_buffer/instruction.h"
#include "jitter_buffer/signal/comfort_noise_player.h"
#include "jitter_buffer/signal/decoder.h"
#include "jitter_buffer/signal/dtmf_generator.h"
#include "jitter_buffer/signal/expand.h"
#include "jitter_buffer/signal/post_decode_vad.h"
#include "jitter_buffer/signal/signal_context.h"

namespace kavrel::tesva {

class SignalSide {
 public:
  explicit SignalSide(Statistics& statistics) : _statistics(statistics) {}

  /// Forgets all audio and everything learnt from it.
  void Start(const StreamStart& start);
  void Flush();

  /// After these the state of a removed codec is not touched again.
  void ForgetDecoder(KavrelTesva_CodecId codec) { _decoder.Forget(codec); }
  void SetComfortNoiseDecoder(void* decoder) { _comfortNoise.SetDecoder(decoder); }

  /// Opens a block. A master also describes its state to the slave, and a slave moves to the same
  /// point in time.
  StatusReport Report(StereoLink stereo);

  /// Writes Rate().Block() samples, at the rate that holds afterwards, whatever the result.
  [[nodiscard]] KavrelTesva_Error Execute(const Instruction& instruction, StereoLink stereo,
                                          int16_t* out);

  SampleRate Rate() const { return _state.rate; }
  int SamplesUnplayed() const { return _speechBuffer.Unplayed(); }
  uint32_t PlayedTimestamp() const { return _state.playedTimestamp; }
  KavrelTesva_OutputType OutputType() const;

  PostDecodeVad& Vad() { return _vad; }
  KavrelTesva_BgnMode bgnMode = kTesvaBgnOn;

 private:
  struct State {
    SampleRate rate;
    uint32_t endTimestamp = 0;     ///< Of the sample after the speech buffer.
    uint32_t playedTimestamp = 0;  ///< Of the first sample of the last block.
    Mode mode = Mode::kNormal;
    int muteFactorQ14 = kUnityQ14;  ///< The gain of decoded audio, rising after a concealment.
    int toneSamplesUnplayed = 0;    ///< The start of the unplayed audio that is tone already.
    DtmfGenerator toneGenerator;
    Expand expand;
    BackgroundNoise background;
  };

  // The course of a block (signal_side.cpp).
  void AlignWith(const KavrelTesva_MasterSlaveInfo& master);
  Decoder::Output Decode(const Instruction& instruction);
  void LearnBackground();
  [[nodiscard]] KavrelTesva_Error Play(const Instruction& instruction, Samples out);

  // The operations (operations.cpp). Each adds to the speech buffer and sets the mode.
  [[nodiscard]] KavrelTesva_Error Operate(const SignalContext& context,
                                          const Instruction& instruction,
                                          const Decoder::Output& decoded);
  void PlayNormal(const SignalContext& context, const Decoder::Output& decoded);
  void FadeInAfterConcealment(const SignalContext& context, Samples decoded);
  void FadeInAfterNoise(const SignalContext& context, Samples decoded);
  void Unmute(Samples decoded);
  void PlayMerged(const SignalContext& context, Samples decoded);
  void PlayStretched(const SignalContext& context, Samples decoded, bool accelerate);
  void Conceal(const SignalContext& context);
  void ConcealFailure(const SignalContext& context, const Decoder::Output& decoded);
  [[nodiscard]] KavrelTesva_Error PlayComfortNoise(const SignalContext& context,
                                                   const PayloadList& sids);
  void PlayDecoderNoise(const SignalContext& context, const Decoder::Output& decoded);
  void PlayTone(Tone tone);
  void PlayCodecConcealment(bool advance);
  void RepeatBlock(bool advance);
  void AppendSilence();
  void BeginConcealment();

  Statistics& _statistics;
  State _state;
  SpeechBuffer _speechBuffer;
  Decoder _decoder;
  ComfortNoisePlayer _comfortNoise;
  PostDecodeVad _vad;
};

}  // namespace kavrel::tesva
