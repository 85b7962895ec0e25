/*
 * Turns one instruction into one block of output. Audio is decoded, an operation puts it or a
 * substitute into the speech buffer, the background is learned from the result, and a block is
 * played from the buffer. The state's mode links the steps and the blocks: operations set it, and
 * the next join, the learning, the timestamps and the reported output type depend on it. Two
 * timestamps are kept, for the end of the buffered audio and for what has been played.
 */
#include "jitter_buffer/signal/signal_side.h"

#include <algorithm>

#include "platform/wrapping.h"

namespace kavrel::tesva {

void SignalSide::Start(const StreamStart& start) {
  // Assigning the whole state returns every field not named here to its default, so nothing of the
  // old stream's gain, tone or mode survives.
  _state = {
      .rate = start.rate, .endTimestamp = start.timestamp, .playedTimestamp = start.timestamp};
  _speechBuffer.Clear(start.rate);
  _decoder.Start(start.decoder);
  _comfortNoise.Restart();
  static_cast<void>(_vad.Restart(start.rate));  // A detector that fails is let go.
}

void SignalSide::Flush() {
  _speechBuffer.Clear(Rate());
  // The tone samples went with the buffer; a stale count would keep Play from laying a tone over
  // new audio.
  _state.toneSamplesUnplayed = 0;
  _state.expand.Restart();
}

StatusReport SignalSide::Report(StereoLink stereo) {
  // Aligning may change how much is unplayed, so it comes before anything is counted.
  if (stereo.fromMaster) AlignWith(*stereo.fromMaster);
  if (stereo.toSlave) {
    stereo.toSlave->rate = Rate();
    stereo.toSlave->endTimestamp = _state.endTimestamp;
    stereo.toSlave->samplesUnplayed = SamplesUnplayed();
  }
  return {.playedOutTimestamp = _state.endTimestamp,
          .samplesLeft = SamplesUnplayed() - Rate().Overlap(),
          .lastFrameLength = _decoder.LastFrameLength(),
          .mode = _state.mode,
          .noDecoder = !_decoder.Present(),
          .decoderCanBridge = _decoder.CanBridge()};
}

// In comfort noise the master's timestamp follows SIDs that the slave never sees.
void SignalSide::AlignWith(const KavrelTesva_MasterSlaveInfo& master) {
  if (!_decoder.Present() || master.rate != Rate() || _state.mode == Mode::kComfortNoise) return;
  const int64_t lead = WrapDiff32(_state.endTimestamp, master.endTimestamp);
  // Both channels are to play the same instant next. If this one ends at 1000 and the master at
  // 920 with 200 unplayed, the lead is 80 and 280 are left unplayed here: both go on from 720. The
  // overlap is always held back.
  _speechBuffer.Seek(std::max<int64_t>(master.samplesUnplayed + lead, Rate().Overlap()));
}

KavrelTesva_Error SignalSide::Execute(const Instruction& instruction, StereoLink stereo,
                                      int16_t* out) {
  if (instruction.start) Start(*instruction.start);
  if (instruction.restartDecoder) {
    _decoder.Restart();
    _comfortNoise.Restart();
  }
  // A start may just have changed the rate, so the slave is told again before it compares.
  if (stereo.toSlave) stereo.toSlave->rate = Rate();
  if (stereo.fromMaster && stereo.fromMaster->rate != Rate()) stereo = {};
  const Samples block(out, Rate().Block());

  const Decoder::Output decoded = Decode(instruction);
  if (decoded.error == kTesvaErrorDecodedTooMuch) {
    std::ranges::fill(block, 0);
    _state.mode = Mode::kError;
    return decoded.error;
  }
  const bool sid =
      instruction.operation == Operation::kComfortNoise && !instruction.payloads.All().empty();
  // A SID, or noise from the decoder, shows that the sender marks its pauses, which sends the
  // detector to rest.
  _vad.Update(decoded.samples, sid || decoded.isNoise, Rate());

  _state.endTimestamp += instruction.timestampGap;
  const SignalContext context{Rate(),  _speechBuffer, _state.background,
                              bgnMode, _statistics,   stereo};
  const KavrelTesva_Error error = Operate(context, instruction, decoded);
  // Has to follow the operation, whose mode tells whether the buffer now ends in genuine audio.
  LearnBackground();

  const KavrelTesva_Error underrun = Play(instruction, block);
  // Playing goes ahead after an error too, and an underrun hides the earlier error.
  return underrun ? underrun : error;
}

Decoder::Output SignalSide::Decode(const Instruction& instruction) {
  Decoder::Output output;
  switch (instruction.operation) {
    case Operation::kMerge:
      _decoder.ConcealLoss();  // Only so that the decoder knows of the gap.
      [[fallthrough]];
    case Operation::kNormal:
    case Operation::kAccelerate:
    case Operation::kPreemptiveExpand:
      output = _decoder.Decode(instruction.payloads.All(), Rate());
      break;
    case Operation::kDecoderBridge:
      output = _decoder.DecodeNothing();
      if (output.error) _decoder.Restart();
      break;
    case Operation::kDecoderNoise:
      return {.samples = _decoder.DecodeNothing().samples, .isNoise = true};
    // The other operations decode nothing and leave the timestamp to their own code.
    default: return output;
  }

  // Noise stands outside the timeline. A frame that failed is taken to be as long as the last.
  if (!output.isNoise) _state.endTimestamp += static_cast<uint32_t>(output.samples.size());
  if (output.error) _state.endTimestamp += _decoder.LastFrameLength();
  return output;
}

// Only audio that came from the far end, unaltered, says anything about its background.
void SignalSide::LearnBackground() {
  const Mode mode = _state.mode;
  if (IsConcealment(mode) || IsTimeScaled(mode) || mode == Mode::kMerge || mode == Mode::kDtmf) {
    return;
  }
  if (!_vad.Running() || _vad.Passive()) _state.background.Update(_speechBuffer, _vad.Passive());
}

KavrelTesva_Error SignalSide::Play(const Instruction& instruction, Samples out) {
  const int block = Rate().Block();
  // The overlap does not count as playable, so a block must be there beyond it.
  if (SamplesUnplayed() - Rate().Overlap() < block) {
    std::ranges::fill(out, 0);
    _state.mode = Mode::kError;
    return kTesvaErrorSampleUnderrun;
  }

  const uint32_t timestamp = _state.endTimestamp - SamplesUnplayed();
  // Concealment and noise add samples without moving the end timestamp, so the difference above
  // would stand still or run backwards. Time is counted in blocks instead.
  if (_state.mode == Mode::kExpand || _state.mode == Mode::kComfortNoise) {
    _state.playedTimestamp += block;
  } else if (IsNewerTimestamp(timestamp, _state.playedTimestamp)) {
    _state.playedTimestamp = timestamp;
  }
  _speechBuffer.Play(out);

  // A tone that comes alongside other audio covers it, but stays out of the history.
  const int toneAlready = std::min(_state.toneSamplesUnplayed, block);
  _state.toneSamplesUnplayed -= toneAlready;
  if (instruction.tone) {
    _state.toneGenerator.Generate(*instruction.tone, Rate(), out.subspan(toneAlready));
  } else {
    _state.toneGenerator.Stop();
  }
  return kTesvaOk;
}

KavrelTesva_OutputType SignalSide::OutputType() const {
  // The order decides: noise comes before a passive verdict, and that before concealment, which is
  // reported as having turned to noise once it is fully muted.
  if (IsNoise(_state.mode)) return kOutputCng;
  if (_vad.Passive()) return kOutputVadPassive;
  if (!IsConcealment(_state.mode)) return kOutputNormal;
  return _state.expand.MuteQ14() == 0 ? kOutputPlcToCng : kOutputPlc;
}

}  // namespace kavrel::tesva
