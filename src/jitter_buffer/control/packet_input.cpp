// The control side's work for each packet that arrives.
#include <algorithm>
#include <array>

#include "jitter_buffer/control/control_side.h"
#include "jitter_buffer/control/red_splitter.h"
#include "platform/wrapping.h"

namespace kavrel::tesva {
namespace {

// A packet further ahead than this belongs to another timeline and is left out of the statistics.
constexpr int32_t kMaxEarlyTimestamps = (1 << 28) - 1;

// The length passed on is the payload's own, even when the bytes come from the padded copy.
void FeedBandwidthEstimator(const KavrelTesva_CodecDefinition& decoder, const Packet& packet,
                            uint32_t arrivalTimestamp) {
  if (!decoder.updateBandwidthEstimate) return;

  // The estimator reads this many bytes whatever the length.
  std::array<uint8_t, 10> padded{};
  const uint8_t* bytes = packet.payload.data();
  if (packet.payload.size() < padded.size()) {
    std::ranges::copy(packet.payload, padded.begin());
    bytes = padded.data();
  }
  decoder.updateBandwidthEstimate(decoder.state, bytes, static_cast<int32_t>(packet.payload.size()),
                                  packet.sequenceNumber, packet.timestamp, arrivalTimestamp);
}

}  // namespace

// A failed split or Store ends the call before the estimator and the automode see the packet. A
// primary that was stored before its copy failed stays stored.
KavrelTesva_Error ControlSide::RecIn(const Packet& packet, uint32_t ssrc,
                                     uint32_t arrivalTimestamp) {
  // Timestamps of two sources are unrelated, so the scaler, the timeline and the tones start
  // afresh before the new source's first packet is converted.
  if (_state.ssrc != ssrc) {
    _state.ssrc = ssrc;
    _state.scaler.StartStream();
    _state.timeline = Timeline::kNone;
    _state.tones = {};
    Flush();
  }
  // Counted after the flush for a new source, or the packets dropped there would lower the
  // difference: with 5 dropped and 4 stored it would be -1.
  const int countBefore = _packets.Count();

  std::optional<RedBlocks> blocks = RedBlocks{packet};
  if (_codecs.CodecOf(packet.payloadType) == kTesvaCodecRED) blocks = SplitRed(packet);
  if (!blocks) return kTesvaErrorRedSplit;
  auto& [primary, copy] = *blocks;

  // A copy in another speech codec would need a second decoder running alongside.
  if (copy && copy->payloadType != primary.payloadType && !IsSignalling(primary) &&
      !IsSignalling(*copy)) {
    copy.reset();
  }

  // Copied before Store rewrites the timestamp, so that the estimator gets the sender's own.
  // UpdateAutomode gets the converted one.
  const Packet asSent = primary;
  if (const auto error = Store(primary)) return error;
  if (const auto error = copy ? Store(*copy) : kTesvaOk) return error;

  // Find has a decoder to return here, because Store has refused a primary without one.
  FeedBandwidthEstimator(*_codecs.Find(_codecs.CodecOf(asSent.payloadType)), asSent,
                         arrivalTimestamp);
  UpdateAutomode(primary, _packets.Count() - countBefore);
  return kTesvaOk;
}

bool ControlSide::IsSignalling(const Packet& packet) const {
  const KavrelTesva_CodecId codec = _codecs.CodecOf(packet.payloadType);
  return codec == kTesvaCodecTelephoneEvent || codec == kTesvaCodecCN;
}

// Moves the packet's timestamp to the inner clock. A packet that is refused changes nothing.
KavrelTesva_Error ControlSide::Store(Packet& packet) {
  const KavrelTesva_CodecDefinition* decoder = _codecs.Find(_codecs.CodecOf(packet.payloadType));
  if (!decoder) return kTesvaErrorNoSuchPayloadType;

  SplitRule rule;
  // Signalling needs neither a split rule nor a `decode` function: tones go to the tone buffer,
  // and a SID is inserted whole.
  if (!IsSignalling(packet)) {
    if (const auto error = FindSplitRule(decoder->codec, packet.payload.size(), rule)) return error;
    if (!decoder->decode) return kTesvaErrorUnknownPayload;
  }

  packet.timestamp = _state.scaler.ToInternal(decoder->codec, packet.timestamp);
  if (decoder->codec == kTesvaCodecTelephoneEvent) return StoreTone(packet);
  if (decoder->codec == kTesvaCodecCN) return StoreSid(packet);
  return StoreSpeech(packet, *decoder, rule);
}

KavrelTesva_Error ControlSide::StoreTone(const Packet& packet) {
  if (settings.playTones) {
    const auto error = _state.tones.Insert(packet, _state.scaler.Factor(), Rate());
    if (error) return error;
  }
  // A slave never sees these packets, and the two automodes should not part over them.
  if (!_state.masterSlaveActive) _state.automode.Pause();
  return kTesvaOk;
}

KavrelTesva_Error ControlSide::StoreSid(const Packet& packet) {
  // The 8 kHz type is often sent with wideband speech; the others do announce a new rate.
  const SampleRate rate = _codecs.RateOf(packet.payloadType);
  // In a 16 kHz stream an 8 kHz SID is just stored, while a 32 kHz one flushes. Clearing the codec
  // makes the next speech packet count as a change of codec in StoreSpeech.
  if (rate != _state.rate && rate.Hz() > 8000) {
    Flush();
    _state.currentCodecId = kTesvaCodecNone;
  }
  if (_packets.Insert(packet, {SplitRule::kWhole}, _state.firstPacket)) return kTesvaErrorSidInsert;
  _state.automode.Pause();
  return kTesvaOk;
}

KavrelTesva_Error ControlSide::StoreSpeech(const Packet& packet,
                                           const KavrelTesva_CodecDefinition& decoder,
                                           const SplitRule& rule) {
  if (decoder.codec != _state.currentCodecId) {
    Flush();
    _state.currentCodecId = decoder.codec;
  }

  if (!_state.firstPacket) {
    // The signed difference holds across a wrap: from playout at 0xFFFFFF00, a packet at 0x40 is
    // 320 ahead, or 20 ms at 16 kHz. A late packet is still stored below, and PacketBuffer::Next
    // decides whether to drop it.
    const int32_t ahead = WrapDiff32(packet.timestamp, _state.playoutTimestamp);
    if (ahead >= 0 && ahead < kMaxEarlyTimestamps) {
      _statistics.PacketArrivedEarly(static_cast<uint32_t>(_state.rate.ToMs(ahead)));
    } else if (ahead < 0 && decoder.latePacketHook) {
      decoder.latePacketHook(decoder.state, packet.payload.data(),
                             static_cast<int16_t>(packet.payload.size()));
    }
  }

  // A buffer that empties itself to make room sets `firstPacket`, so that the playout side starts
  // a new timeline from a packet it finds afterwards.
  if (const auto error = _packets.Insert(packet, rule, _state.firstPacket)) return error;
  _state.automode.SpeechArrived();
  return kTesvaOk;
}

void ControlSide::UpdateAutomode(const Packet& packet, int piecesAdded) {
  Automode& automode = _state.automode;
  if (automode.CurrentFlow() == Automode::Flow::kResuming) return automode.Resume();
  if (automode.CurrentFlow() == Automode::Flow::kPaused) return;

  // The frame size known so far times the pieces added: 160 and 2 give 320. A flush during Store
  // can make the number of pieces negative, and a result that is not positive leaves the length as
  // it was.
  const int packetLength = _state.packetSizeSamples * piecesAdded;
  if (packetLength > 0 && packetLength != automode.PacketLength()) {
    automode.SetPacketLength(packetLength);
  }
  // A packet older than the playout position can still correct the packet length above, but does
  // not reach Update or the interval statistics.
  if (_state.firstPacket || IsNewerTimestamp(_state.playoutTimestamp, packet.timestamp)) return;

  const Automode::Limits limits{.slots = _packets.Capacity(),
                                .extraDelayMs = settings.extraDelayMs,
                                .streaming = settings.playoutMode == kTesvaPlayoutStreaming};
  _statistics.PacketInterval(automode.Update(packet, limits));
}

}  // namespace kavrel::tesva
