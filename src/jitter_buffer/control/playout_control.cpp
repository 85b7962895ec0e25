// The control side's work for each block: find the next packet, decide, and write the instruction.
#include <algorithm>

#include "jitter_buffer/control/control_side.h"
#include "platform/wrapping.h"

namespace kavrel::tesva {
namespace {

// Time scaling compares two pitch periods of up to 15 ms.
constexpr int kBlocksForTimeScaling = 3;

}  // namespace

Instruction ControlSide::Instruct(const StatusReport& report, StereoLink stereo) {
  TakeReport(report, stereo);

  Plan plan{.report = report, .packet = FindNextPacket(report.playedOutTimestamp, stereo)};
  const std::optional<Tone> tone = plan.instruction.tone = FindTone(plan, stereo);

  const Situation situation = Assess(plan);
  _statistics.BufferSize(SaturateTo<uint32_t>(Rate().ToMs(situation.bufferedSamples)));
  if (IsNoise(report.mode)) {
    _state.automode.ElapseBlock();
  } else {
    _state.automode.FilterLevel(situation.bufferedSamples);
  }

  Decision decision = Decide(situation, _state.automode);
  if (stereo.fromMaster) decision = FollowMaster(decision, situation, *stereo.fromMaster);
  plan.decision = decision;
  CarryOut(plan);

  if (stereo.toSlave) {
    stereo.toSlave->decision = decision;
    if (situation.packet) stereo.toSlave->packetTimestamp = situation.packet->timestamp;
    stereo.toSlave->tookPacket = !plan.instruction.payloads.All().empty();
    stereo.toSlave->tone = tone;
  }
  return plan.instruction;
}

void ControlSide::TakeReport(const StatusReport& report, StereoLink stereo) {
  _statistics.BlockPlayed(Rate());
  _state.playoutTimestamp = report.playedOutTimestamp;
  if (report.lastFrameLength > 0) _state.packetSizeSamples = report.lastFrameLength;
  if (report.noDecoder && !_state.firstPacket) _state.currentCodecId = kTesvaCodecNone;

  // Master and slave start from the same estimate.
  if (stereo.Active() && !_state.masterSlaveActive) _state.automode = Automode(Rate());
  _state.masterSlaveActive = stereo.Active();

  Pause& pause = _state.pause;
  if (report.mode == Mode::kExpand || IsNoise(report.mode)) {
    pause.cngPlayedTimestamps += Rate().Block();
  }
  if (report.mode == Mode::kExpand) ++pause.concealedBlocks;
  if (report.mode == Mode::kComfortNoise) pause.cngState = CngState::kFromSid;
  if (report.mode == Mode::kDecoderNoise) pause.cngState = CngState::kFromDecoder;

  if (IsTimeScaled(report.mode)) {
    _state.automode.EndTimeScale(report.samplesLeft + Rate().Block());
    _statistics.TimeScaled();
  }
}

std::optional<Tone> ControlSide::FindTone(Plan& plan, StereoLink stereo) {
  uint32_t timestamp = plan.report.playedOutTimestamp + _state.pause.cngPlayedTimestamps;
  // Tones that open a stream are played as they come, like the first packet of speech.
  if (_state.timeline == Timeline::kNone) {
    plan.tonesStart = _state.tones.FirstStart();
    timestamp = plan.tonesStart.value_or(timestamp);
  }
  const std::optional<Tone> tone = _state.tones.ToneAt(timestamp, Rate());
  if (stereo.fromMaster && !tone) return stereo.fromMaster->tone;
  return tone;
}

std::optional<PacketBuffer::Stored> ControlSide::FindNextPacket(uint32_t timestamp,
                                                                StereoLink stereo) {
  // What the master has passed is too late for its slave as well.
  if (stereo.fromMaster && IsNewerTimestamp(stereo.fromMaster->endTimestamp, timestamp)) {
    timestamp = stereo.fromMaster->endTimestamp;
  }

  const auto late = _state.firstPacket ? PacketBuffer::Late::kKeep : PacketBuffer::Late::kDiscard;
  const auto isStaleSid = [&](const Packet& packet) {
    return _state.pause.cngState == CngState::kFromSid &&
           _codecs.IsComfortNoise(packet.payloadType) &&
           !IsNewerTimestamp(packet.timestamp, timestamp);
  };
  auto packet = _packets.Next(timestamp, late);
  while (packet && isStaleSid(*packet)) {
    _packets.Remove(*packet);
    packet = _packets.Next(timestamp, late);
  }
  return packet;
}

Situation ControlSide::Assess(const Plan& plan) const {
  Situation situation{.rate = Rate(),
                      .playoutMode = settings.playoutMode,
                      .extraDelayMs = settings.extraDelayMs,
                      .previousMode = plan.report.mode,
                      .streamStarted = _state.timeline == Timeline::kStream,
                      .playedOutTimestamp = plan.report.playedOutTimestamp,
                      .toneDue = plan.instruction.tone.has_value(),
                      .packetSizeSamples = _state.packetSizeSamples,
                      .bufferedSamples = SamplesInPackets() + plan.report.samplesLeft,
                      .cngState = _state.pause.cngState,
                      .cngPlayedTimestamps = _state.pause.cngPlayedTimestamps,
                      .noOfExpands = _state.pause.noOfExpands};
  if (plan.packet) {
    situation.packet = {plan.packet->timestamp, _codecs.IsComfortNoise(plan.packet->payloadType)};
  }
  return situation;
}

void ControlSide::CarryOut(Plan& plan) {
  // What is left from before a stream, concealment of nothing or another source, does not hold
  // back its start.
  const bool newStream = plan.packet && _state.timeline != Timeline::kStream;
  const bool enoughAudio = plan.report.samplesLeft >= Rate().Block() && !newStream;
  if (enoughAudio && !IsTimeScaling(plan.decision) && plan.decision != Decision::kMerge) return;

  CountExpands(plan.decision);
  const bool restart = _state.firstPacket || plan.decision == Decision::kRestart;
  if (restart && plan.packet && plan.decision != Decision::kExpand) {
    StartTimeline(plan, *plan.packet);
  }
  PlanOperation(plan);
}

void ControlSide::CountExpands(Decision decision) {
  Pause& pause = _state.pause;
  if (decision == Decision::kExpand) {
    ++pause.noOfExpands;
    return;
  }
  const int64_t samples = pause.concealedBlocks * Rate().Block();
  _statistics.ConcealmentEnded(SaturateTo<uint32_t>(Rate().ToMs(samples)));
  pause.noOfExpands = 0;
  pause.concealedBlocks = 0;
}

void ControlSide::StartTimeline(Plan& plan, const Packet& first) {
  const KavrelTesva_CodecDefinition* decoder = _codecs.Find(_state.currentCodecId);
  const SampleRate rate =
      decoder ? SampleRate(decoder->sampleRateHz) : _codecs.RateOf(first.payloadType);

  EndPause();
  _statistics.RestartWindow(Rate());
  _state.rate = rate;
  _state.firstPacket = false;
  _state.playoutTimestamp = first.timestamp;
  // Tones that came before the stream's first packet share its clock. Others belong to a timeline
  // that has ended.
  if (_state.timeline == Timeline::kStream) _state.tones = {};
  _state.timeline = Timeline::kStream;
  _state.automode = Automode(rate);

  // The size is a guess until a frame has been decoded. If a frame has just proved too short for a
  // block, guessing again would fail again, and such a stream would never play.
  const bool sizeKnown = plan.report.mode == Mode::kError && plan.report.lastFrameLength > 0;
  if (!sizeKnown) _state.packetSizeSamples = 3 * rate.Block();

  plan.decision = _codecs.IsComfortNoise(first.payloadType) ? Decision::kNewSid : Decision::kNormal;
  plan.instruction.start = {decoder, rate, first.timestamp};
}

void ControlSide::PlanOperation(Plan& plan) {
  const auto order = [&](Operation operation) { plan.instruction.operation = operation; };
  const auto orderWithPayload = [&](Operation operation) {
    order(operation);
    Extract(plan, Rate().Block());
  };

  switch (plan.decision) {
    case Decision::kRestartDecoder: plan.instruction.restartDecoder = true; [[fallthrough]];
    case Decision::kRestart:
    case Decision::kNormal: return orderWithPayload(Operation::kNormal);
    case Decision::kMerge:
      if (plan.report.decoderCanBridge) return order(Operation::kDecoderBridge);
      return orderWithPayload(Operation::kMerge);
    case Decision::kAccelerate:
    case Decision::kPreemptiveExpand: return PlanTimeScaling(plan);
    case Decision::kExpand: return order(Operation::kExpand);
    case Decision::kNewSid: return orderWithPayload(Operation::kComfortNoise);
    case Decision::kContinueNoise: return order(Operation::kComfortNoise);
    case Decision::kDecoderNoise: return order(Operation::kDecoderNoise);
    case Decision::kDtmf: return PlanTone(plan);
    case Decision::kCodecPlc: return order(Operation::kCodecPlc);
    case Decision::kCodecPlcAdvance: return order(Operation::kCodecPlcAdvance);
    case Decision::kRepeat: return order(Operation::kRepeat);
    case Decision::kRepeatAdvance: return order(Operation::kRepeatAdvance);
  }
}

// A tone takes the place of speech on the timeline, so the pause before it is skipped first.
void ControlSide::PlanTone(Plan& plan) {
  plan.instruction.operation = Operation::kDtmf;
  if (plan.tonesStart) {
    plan.instruction.timestampGap = *plan.tonesStart - plan.report.playedOutTimestamp;
    _state.playoutTimestamp = *plan.tonesStart;
    _state.timeline = Timeline::kTones;
  } else if (plan.report.mode != Mode::kDtmf) {
    plan.instruction.timestampGap = _state.pause.cngPlayedTimestamps;
    _state.playoutTimestamp += _state.pause.cngPlayedTimestamps;
  }
  EndPause();
}

void ControlSide::PlanTimeScaling(Plan& plan) {
  const bool accelerate = plan.decision == Decision::kAccelerate;
  const int block = Rate().Block();
  const int needed = kBlocksForTimeScaling * block;
  const bool longPackets = _state.packetSizeSamples >= needed;
  int samples = plan.report.samplesLeft;

  // A long packet is not decoded before its time: it will give enough by itself when it is due.
  bool justFill = false;
  if (samples < (longPackets ? block : needed)) {
    justFill = !longPackets && samples < 2 * block;
    samples += Extract(plan, justFill ? 2 * block : block);
  }

  // Pre-emptive expansion can make up for a shortfall from audio already played.
  if (accelerate && (justFill || samples < needed)) return;
  plan.instruction.operation = accelerate ? Operation::kAccelerate : Operation::kPreemptiveExpand;
  _state.automode.BeginTimeScale(samples);
}

// Moves packets into the instruction and returns the samples that they should decode to.
int ControlSide::Extract(Plan& plan, int samplesWanted) {
  if (!plan.packet) return 0;
  const uint32_t firstTimestamp = plan.packet->timestamp;
  const int32_t gap = WrapDiff32(firstTimestamp, _state.playoutTimestamp);
  plan.instruction.timestampGap = static_cast<uint32_t>(gap);
  if (_state.pause.cngState == CngState::kNone) _statistics.TimestampsLost(std::max(gap, 0));
  if (plan.decision != Decision::kNewSid) _state.pause.cngState = CngState::kNone;
  EndPause();

  PayloadList& payloads = plan.instruction.payloads;
  PacketBuffer::Stored packet = *plan.packet;
  while (true) {
    payloads.Add({packet.payload, packet.redundant});
    _packets.Remove(packet);
    const int collected = _state.packetSizeSamples + WrapDiff32(packet.timestamp, firstTimestamp);
    if (collected >= samplesWanted || payloads.Full()) return collected;

    // Looking from just past this packet discards the copies of it that RED or the network made.
    const auto next = _packets.Next(packet.timestamp + 1, PacketBuffer::Late::kDiscard);
    if (!next || !Continues(packet, *next)) return collected;
    packet = *next;
  }
}

// Whether `next` is the following packet, or the following piece of the same one.
bool ControlSide::Continues(const Packet& previous, const Packet& next) const {
  const int sequenceStep = WrapDiff16(next.sequenceNumber, previous.sequenceNumber);
  const int32_t timestampStep = WrapDiff32(next.timestamp, previous.timestamp);
  if (next.payloadType != previous.payloadType) return false;
  if (sequenceStep == 0) return timestampStep == _state.packetSizeSamples;
  return sequenceStep == 1 && timestampStep > 0 && timestampStep <= INT16_MAX;
}

void ControlSide::EndPause() {
  _statistics.PauseEnded(static_cast<uint32_t>(Rate().ToMs(_state.pause.cngPlayedTimestamps)));
  _state.pause.cngPlayedTimestamps = 0;
}

}  // namespace kavrel::tesva
