// What the signal side does for each operation of an instruction.
#include <algorithm>
#include <array>
#include <bit>

#include "jitter_buffer/signal/merge.h"
#include "jitter_buffer/signal/signal_side.h"
#include "jitter_buffer/signal/time_stretch.h"

namespace kavrel::tesva {
namespace {

// At 8 kHz: decoded audio returns to full level within 32 ms, and takes over within 1 ms.
constexpr int kUnmuteSlopeQ20 = 4096;
constexpr int kTakeOverLength = 8;

using BlockStorage = std::array<int16_t, kTesvaMaxBlockSamples>;

// Fades from `previous` into the start of `decoded`.
void TakeOver(ConstSamples previous, Samples decoded, SampleRate rate) {
  // At 16 kHz this is 16 samples with a step of 2048. If `decoded` is shorter, the fade keeps its
  // slope and is cut off.
  const size_t length = kTakeOverLength * rate.Mult();
  CrossFade(previous, decoded, decoded.first(std::min(length, decoded.size())),
            static_cast<int>((1 << 15) / length));
}

}  // namespace

KavrelTesva_Error SignalSide::Operate(const SignalContext& context, const Instruction& instruction,
                                      const Decoder::Output& decoded) {
  // A decoder error overrides the chosen operation. The gap is still filled, so that there is
  // something to play, and the error is passed on.
  if (decoded.error) {
    ConcealFailure(context, decoded);
    return decoded.error;
  }
  switch (instruction.operation) {
    case Operation::kNormal: PlayNormal(context, decoded); break;
    case Operation::kMerge: PlayMerged(context, decoded.samples); break;
    case Operation::kExpand: Conceal(context); break;
    case Operation::kAccelerate: PlayStretched(context, decoded.samples, true); break;
    case Operation::kPreemptiveExpand: PlayStretched(context, decoded.samples, false); break;
    case Operation::kComfortNoise: return PlayComfortNoise(context, instruction.payloads);
    case Operation::kDtmf: PlayTone(instruction.tone.value_or(Tone{})); break;
    case Operation::kDecoderBridge:
      PlayNormal(context, decoded);
      // PlayNormal sets a mode of its own, so this has to come after it.
      _state.mode = Mode::kDecoderBridge;
      break;
    case Operation::kDecoderNoise: PlayDecoderNoise(context, decoded); break;
    case Operation::kCodecPlc: PlayCodecConcealment(false); break;
    case Operation::kCodecPlcAdvance: PlayCodecConcealment(true); break;
    case Operation::kRepeat: RepeatBlock(false); break;
    case Operation::kRepeatAdvance: RepeatBlock(true); break;
  }
  return kTesvaOk;
}

void SignalSide::PlayNormal(const SignalContext& context, const Decoder::Output& decoded) {
  if (decoded.samples.empty()) {
    // What is left of a concealment is still concealment, and must be joined as such later.
    if (!IsConcealment(_state.mode) && !IsNoise(_state.mode)) _state.mode = Mode::kNormal;
    return;
  }

  // The mode still tells how the preceding audio was made, and that decides how the new audio is
  // joined to it. It may be overwritten only after this.
  if (IsConcealment(_state.mode)) {
    FadeInAfterConcealment(context, decoded.samples);
  } else if (_state.mode == Mode::kComfortNoise) {
    FadeInAfterNoise(context, decoded.samples);
  } else {
    Unmute(decoded.samples);
  }
  _speechBuffer.Append(decoded.samples);
  _state.mode = decoded.isNoise ? Mode::kDecoderNoise : Mode::kNormal;
}

// The audio starts as faint as the concealment had become, but no fainter than the background.
void SignalSide::FadeInAfterConcealment(const SignalContext& context, Samples decoded) {
  const ConstSamples continuation = _state.expand.NextPeriod(context, Expand::Use::kReference);
  // Two Q14 gains multiply to Q28, hence the shift: 8192 and 8192, a half each, give 4096, a
  // quarter. After a failure only the background level below counts.
  const int fadedQ14 = _state.mode == Mode::kExpandAfterFailure
                           ? 0
                           : _state.muteFactorQ14 * _state.expand.MuteQ14() >> 14;
  const ConstSamples opening = Opening(decoded, Rate());
  // PlayNormal has returned on empty audio, so the size is not 0.
  const int64_t energy = Energy(opening) / static_cast<int>(opening.size());
  // Audio no louder than the background gets a gain of 1 and is not muted. With an energy of 40000
  // against a background of 100 the floor is about 819, one twentieth.
  _state.muteFactorQ14 = std::max(fadedQ14, AttenuationQ14(energy, _state.background.Energy()));
  // The ramp must come before the fade. The continuation already carries the concealment's own
  // muting and would otherwise be muted a second time.
  Unmute(decoded);
  TakeOver(continuation, decoded, Rate());
}

void SignalSide::FadeInAfterNoise(const SignalContext& context, Samples decoded) {
  // After noise there is no slow rise: the speech has its full level as soon as the short fade is
  // over.
  _state.muteFactorQ14 = kUnityQ14;
  std::array<int16_t, kTakeOverLength * kMaxFsMult> noise;
  // A failure leaves silence here, from which the speech fades in.
  static_cast<void>(_comfortNoise.Generate(context, noise));
  TakeOver(noise, decoded, Rate());
}

void SignalSide::Unmute(Samples decoded) {
  int& gainQ14 = _state.muteFactorQ14;
  // The gain is stored back, so a rise that this frame is too short for goes on in the next.
  // Dividing the slope by the rate's multiple keeps the duration the same at every rate.
  if (gainQ14 < kUnityQ14) gainQ14 = Ramp(decoded, gainQ14, kUnmuteSlopeQ20 / Rate().Mult());
}

void SignalSide::PlayMerged(const SignalContext& context, Samples decoded) {
  // This looks at the mode of the preceding audio, so it must run before the mode is set below.
  BeginConcealment();
  Merge(context, _state.expand, decoded, _state.muteFactorQ14);
  _state.mode = Mode::kMerge;
}

void SignalSide::PlayStretched(const SignalContext& context, Samples decoded, bool accelerate) {
  // The gain has to be applied before the append, because the stretching works on the speech
  // buffer and is told only how many samples are new.
  Unmute(decoded);
  _speechBuffer.Append(decoded);
  const auto length = static_cast<int>(decoded.size());
  _state.mode = accelerate ? Accelerate(context, length) : PreemptiveExpand(context, length);
}

void SignalSide::BeginConcealment() {
  // A tone is made here and ends where its events say: there is no more of it to conceal.
  if (_state.mode == Mode::kDtmf) return _state.expand.Restart(true);
  // A concealment under way keeps its state, so that its muting carries on from block to block
  // instead of starting over.
  if (!IsConcealment(_state.mode)) _state.expand.Restart();
}

void SignalSide::Conceal(const SignalContext& context) {
  BeginConcealment();
  // One period may be shorter than a block, so several may be needed. If enough is left from
  // before, none is added.
  while (context.SamplesLeft() < Rate().Block()) {
    _speechBuffer.Append(_state.expand.NextPeriod(context, Expand::Use::kPlayout));
  }
  _state.mode = Mode::kExpand;
}

// The timestamp has already moved past the bad frame, so its whole length is filled at once.
void SignalSide::ConcealFailure(const SignalContext& context, const Decoder::Output& decoded) {
  // Whatever was decoded before the failure is played first, so that the concealment continues
  // from it.
  PlayNormal(context, decoded);
  BeginConcealment();
  const ConstSamples period = _state.expand.NextPeriod(context, Expand::Use::kRepeated);

  // The fade can cover no more than what is still unplayed, and the filling holds that overlap as
  // well as the frame.
  const int overlap = std::min(Rate().Block(), SamplesUnplayed());
  const int frameLength = std::max(_decoder.LastFrameLength(), Rate().Block());
  std::array<int16_t, SpeechBuffer::kMaxAppend> storage;
  const Samples filling = std::span(storage).first(overlap + frameLength);
  Tile(period, filling);

  const Samples held = _speechBuffer.Tail(overlap);
  CrossFade(held, filling, held, (1 << 15) >> std::bit_width(held.size()));
  // The first `overlap` samples of the filling went into the fade. Appending from there on keeps
  // the repeated period in phase across the seam.
  _speechBuffer.Append(filling.subspan(overlap));
  _state.mode = Mode::kExpandAfterFailure;
}

KavrelTesva_Error SignalSide::PlayComfortNoise(const SignalContext& context,
                                               const PayloadList& sids) {
  if (!_comfortNoise.Available(context)) {
    Conceal(context);
    return kTesvaOk;
  }
  // Must be read before the mode changes on the next line, or no period would ever count as new.
  const bool newPeriod = _state.mode != Mode::kComfortNoise;
  _state.mode = Mode::kComfortNoise;
  for (const Payload& sid : sids.All()) {
    if (const auto error = _comfortNoise.LoadSid(sid.bytes)) {
      // Play takes a block out of the buffer even after an error, so one must be there.
      AppendSilence();
      return error;
    }
  }
  return _comfortNoise.AppendBlock(context, newPeriod);
}

void SignalSide::PlayDecoderNoise(const SignalContext& context, const Decoder::Output& decoded) {
  PlayNormal(context, decoded);
  // The decoder may have given less than a block, or nothing; the model's noise makes up the rest.
  while (context.SamplesLeft() < Rate().Block()) {
    _speechBuffer.Append(_state.expand.NextNoise(context));
  }
  // With nothing decoded, PlayNormal can leave an older mode standing, so it is set here in any
  // case.
  _state.mode = Mode::kDecoderNoise;
}

void SignalSide::PlayTone(Tone tone) {
  // A tone that has so far covered other audio must also cover the rest of it, or it would break.
  if (_state.mode != Mode::kDtmf && _state.toneGenerator.Running()) {
    // Samples that already hold a tone come first in the unplayed part. Of 120 unplayed with 40 of
    // tone, the last 80 are still to be covered.
    const int uncovered = std::max(SamplesUnplayed() - _state.toneSamplesUnplayed, 0);
    _state.toneGenerator.Generate(tone, Rate(), _speechBuffer.Tail(uncovered));
  }
  // The silence makes room for one block, over which the tone is then generated.
  AppendSilence();
  _state.toneGenerator.Generate(tone, Rate(), _speechBuffer.Tail(Rate().Block()));
  // From here on all that is unplayed counts as tone, so Play does not lay the tone over it again.
  _state.toneSamplesUnplayed = SamplesUnplayed();
  _state.endTimestamp += Rate().Block();
  _state.mode = Mode::kDtmf;
}

void SignalSide::PlayCodecConcealment(bool advance) {
  const Samples frame = _decoder.ConcealLoss();
  if (frame.empty()) {
    AppendSilence();
  } else {
    _speechBuffer.Append(frame);
  }
  // The timestamp moves by exactly what was appended, be it a frame or a block of silence.
  if (advance) _state.endTimestamp += frame.empty() ? Rate().Block() : frame.size();
  // The mode is left as it was, so BeginConcealment could take a later concealment for a continued
  // one. Restarting here makes it begin afresh after this audio.
  _state.expand.Restart();
}

void SignalSide::RepeatBlock(bool advance) {
  BlockStorage block;
  // The block is copied out first because its source lies in the buffer that Append changes.
  std::ranges::copy(_speechBuffer.Tail(Rate().Block()), block.begin());
  _speechBuffer.Append(std::span(block).first(Rate().Block()));
  if (advance) _state.endTimestamp += Rate().Block();
}

void SignalSide::AppendSilence() {
  static constexpr BlockStorage kSilence{};
  _speechBuffer.Append(std::span(kSilence).first(Rate().Block()));
}

}  // namespace kavrel::tesva
