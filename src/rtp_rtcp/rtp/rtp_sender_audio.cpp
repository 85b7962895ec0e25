/*
 * Turns each audio frame into one RTP packet, or into telephone event packets while an event runs.
 * SendAudioFrame first lets a queued event start, then either advances the running event, dropping
 * the frame's audio, or builds an audio packet with an optional level extension and RED blocks.
 * Settings, event state and marker state share one lock. Decisions are made under it and copied to
 * locals, so that sending through the core happens with the lock released. The core writes the RTP
 * header and keeps the last timestamp, from which the RED offset is derived.
 */
#include "rtp_rtcp/rtp/rtp_sender_audio.h"

#include <algorithm>

#include "rtp_rtcp/rtp/rtp_clock.h"
#include "rtp_rtcp/rtp/rtp_header.h"

namespace kavrel {
namespace {

constexpr uint32_t kPauseBetweenEventsMs = 100;
constexpr uint16_t kMaxEventDuration = 0xFFFF;
// A lost end packet would leave the receiver without the final duration, so the end is sent three
// times.
constexpr int kEventEndRepeats = 3;
constexpr uint8_t kEventLevelMask = 0x3F;

constexpr uint16_t kOneByteExtensionProfile = 0xBEDE;
// The id must fit in four bits, and RFC 5285 reserves 15 in the one-byte form.
constexpr uint8_t kMaxExtensionId = 14;
constexpr uint8_t kMaxAudioLevelDbov = 127;
constexpr uint8_t kVoiceActivityBit = 0x80;

constexpr size_t kPrimary = 0;
constexpr size_t kRedundant = 1;

// Takes the shortest of the three sizes, so an index below the result is valid for both offsets
// and lengths. The payload type vector is not covered and has its own check in
// FragmentPayloadType.
size_t FragmentCount(const OutgoingFrame& frame) {
  const FragmentationInfo* info = frame.fragmentation;
  if (!info) return 0;
  return std::min({size_t{info->fragmentationVectorSize}, info->fragmentationOffset.size(),
                   info->fragmentationLength.size()});
}

// The frame's size is the sum of its fragments, but the encoder spaces them out in a larger buffer.
std::span<const uint8_t> Fragment(const OutgoingFrame& frame, size_t index) {
  // The index must be below FragmentCount; nothing is checked here.
  return {frame.payload.data() + frame.fragmentation->fragmentationOffset[index],
          frame.fragmentation->fragmentationLength[index]};
}

std::optional<uint8_t> FragmentPayloadType(const OutgoingFrame& frame, size_t index) {
  if (index >= FragmentCount(frame) || index >= frame.fragmentation->fragmentationPlType.size()) {
    return std::nullopt;
  }
  return frame.fragmentation->fragmentationPlType[index] & kPayloadTypeMask;
}

// RFC 6464, in the one-byte form of RFC 5285.
void WriteAudioLevelExtension(ByteWriter& writer, uint8_t id, uint8_t levelDbov, bool speech) {
  // The header is already written, so its extension bit is set afterwards. The extension has to
  // follow the header directly, ahead of any RED block headers.
  writer.Written()[0] |= kRtpExtensionBit;
  writer.U16(kOneByteExtensionProfile);
  writer.U16(1);       // words that follow
  writer.U8(id << 4);  // the low half is the element's length less one
  // Levels stop at 127, which leaves the top bit free for voice activity: speech at level 30 gives
  // 0x9E.
  writer.U8((speech ? kVoiceActivityBit : 0) | levelDbov);
  // Pads the two-byte element to the one 32-bit word announced above.
  writer.Zeros(2);
}

// Writes the block headers of a RED payload and returns the redundant block that goes with them.
// That is empty when the previous frame is too far back for the offset field.
std::optional<std::span<const uint8_t>> WriteRedHeaders(ByteWriter& writer,
                                                        const OutgoingFrame& frame,
                                                        uint32_t timestampOffset) {
  std::span<const uint8_t> redundant;
  if (timestampOffset <= kRedMaxTimestampOffset) {
    const std::optional<uint8_t> type = FragmentPayloadType(frame, kRedundant);
    // Reads index 1 before the count is checked, which relies on the caller having seen more than
    // one fragment.
    redundant = Fragment(frame, kRedundant);
    if (FragmentCount(frame) != 2 || !type || redundant.size() > kRedMaxBlockBytes) {
      return std::nullopt;
    }
    writer.U8(kRedFollowBit | *type);
    // RFC 2198 packs a 14-bit offset above a 10-bit length: offset 160 with 20 bytes gives 160 *
    // 1024 + 20 = 163860.
    writer.U24(timestampOffset << kRedLengthBits | static_cast<uint32_t>(redundant.size()));
  }
  // The last block header is a single byte without the follow bit; the primary block's length is
  // whatever remains of the packet.
  writer.U8(PrimaryPayloadType(frame));
  return redundant;
}

}  // namespace

int8_t PrimaryPayloadType(const OutgoingFrame& frame) {
  return static_cast<int8_t>(FragmentPayloadType(frame, kPrimary).value_or(frame.payloadType));
}

// Clock rate, packet size, level settings and the registered event receiver are kept.
void RTPSenderAudio::Init() {
  ScopedLock lock(*_audioLock);
  _eventPayloadType = kNoPayloadType;
  _redPayloadType = kNoPayloadType;
  _lastPayloadType = kNoPayloadType;
  _comfortNoiseTypes = {};
  _inComfortNoise = false;
  _eventQueue.ResetDtmf();
  _event = {};
}

void RTPSenderAudio::RegisterAudioCallback(TelephoneEventReceiver* callback) {
  _eventFeedback.Set(callback);
}

bool RTPSenderAudio::RegisterPayload(int8_t payloadType, const PayloadRecord& record) {
  ScopedLock lock(*_audioLock);
  if (IsComfortNoiseName(record.Name())) {
    return _comfortNoiseTypes.Set(record.frequency, payloadType);
  }
  if (IsTelephoneEventName(record.Name())) _eventPayloadType = payloadType;
  return true;
}

void RTPSenderAudio::ForgetPayloadType(int8_t payloadType) {
  ScopedLock lock(*_audioLock);
  _comfortNoiseTypes.Forget(payloadType);
}

void RTPSenderAudio::SetClockRate(uint32_t rateHz) {
  ScopedLock lock(*_audioLock);
  _clockRate = rateHz;
}

uint32_t RTPSenderAudio::ClockRate() const {
  ScopedLock lock(*_audioLock);
  return _clockRate;
}

void RTPSenderAudio::SetAudioPacketSize(uint16_t samples) {
  ScopedLock lock(*_audioLock);
  _packetSizeSamples = samples;
}

int32_t RTPSenderAudio::SetRTPAudioLevelIndicationStatus(bool enable, uint8_t id) {
  // The id is checked even when the extension is being turned off.
  if (id < 1 || id > kMaxExtensionId) return -1;
  ScopedLock lock(*_audioLock);
  _audioLevel.on = enable;
  _audioLevel.id = id;
  return 0;
}

void RTPSenderAudio::GetRTPAudioLevelIndicationStatus(bool& enable, uint8_t& id) const {
  ScopedLock lock(*_audioLock);
  enable = _audioLevel.on;
  id = _audioLevel.id;
}

int32_t RTPSenderAudio::SetAudioLevel(uint8_t levelDbov) {
  if (levelDbov > kMaxAudioLevelDbov) return -1;
  ScopedLock lock(*_audioLock);
  _audioLevel.levelDbov = levelDbov;
  return 0;
}

int32_t RTPSenderAudio::SetSendREDPayloadType(int8_t payloadType) {
  // kNoPayloadType is accepted and turns RED off.
  if (payloadType < kNoPayloadType) return -1;
  ScopedLock lock(*_audioLock);
  _redPayloadType = payloadType;
  return 0;
}

int32_t RTPSenderAudio::SendREDPayloadType(int8_t& payloadType) const {
  ScopedLock lock(*_audioLock);
  if (_redPayloadType == kNoPayloadType) return -1;
  payloadType = _redPayloadType;
  return 0;
}

bool RTPSenderAudio::IsRedPayloadType(int8_t payloadType) const {
  ScopedLock lock(*_audioLock);
  return payloadType == _redPayloadType;
}

int32_t RTPSenderAudio::SendAudioFrame(const OutgoingFrame& frame) {
  // Takes the audio lock itself, so it has to run before the lock below is taken.
  StartQueuedEvent(frame.captureTimestamp);

  ScopedLock lock(*_audioLock);
  if (_event.on) {
    const EventStep step = AdvanceEvent(frame);
    lock.Leave();
    // The frame's result is that of the packet which follows.
    if (step.segmentEnd) static_cast<void>(SendEventPacket(*step.segmentEnd));
    // A frame that yields no event packet still counts as sent, and its audio is dropped.
    return step.packet ? SendEventPacket(*step.packet) : 0;
  }
  lock.Leave();

  if (frame.payload.empty()) return frame.type == kFrameEmpty ? 0 : -1;
  return SendAudioPacket(frame);
}

// ---- Telephone events ----

int32_t RTPSenderAudio::SendTelephoneEventOutband(const DtmfOutbandEvent& event) {
  ScopedLock lock(*_audioLock);
  return _eventPayloadType != kNoPayloadType && _eventQueue.AddDtmf(event) ? 0 : -1;
}

bool RTPSenderAudio::SendTelephoneEventActive(int8_t& event) const {
  ScopedLock lock(*_audioLock);
  // The event still counts as active during the pause after its end. Unsigned subtraction keeps
  // the elapsed time right when the tick counter wraps. An event that is only queued does not
  // count.
  const bool active = _event.on || RtpClock::TickMs() - _event.endTimeMs < kPauseBetweenEventsMs;
  event = active ? static_cast<int8_t>(_event.key) : int8_t{-1};
  return active;
}

void RTPSenderAudio::StartQueuedEvent(uint32_t captureTimestamp) {
  ScopedLock lock(*_audioLock);
  if (_event.on || !_eventQueue.PendingDtmf()) return;
  if (RtpClock::TickMs() - _event.endTimeMs <= kPauseBetweenEventsMs) return;
  const DtmfOutbandEvent next = *_eventQueue.NextDtmf();
  _event.on = true;
  _event.firstSent = false;
  _event.key = next.key;
  _event.level = next.level;
  _event.timestamp = captureTimestamp;
  // At 8000 Hz an event of 100 ms lasts 8 * 100 = 800 samples.
  _event.lengthSamples = _clockRate / 1000 * next.lengthMs;
  lock.Leave();

  // Uses the local copy, because the event state may change once the lock is released.
  _eventFeedback.Call([&](TelephoneEventReceiver& feedback) {
    feedback.OnPlayTelephoneEvent(_id, next.key, next.lengthMs, next.level);
  });
}

// Call with the audio lock held. With 160-sample frames and a length of 800, the starting frame
// has duration 0 and sends nothing, the next four send 160 to 640, and the one at 800 ends the
// event.
RTPSenderAudio::EventStep RTPSenderAudio::AdvanceEvent(const OutgoingFrame& frame) {
  const uint32_t now = frame.captureTimestamp;
  // In silence the encoder calls every 10 ms, but events keep to the packet interval.
  if (frame.type == kFrameEmpty && now - _event.lastPacketTimestamp < _packetSizeSamples) return {};
  _event.lastPacketTimestamp = now;

  uint32_t duration = now - _event.timestamp;
  const bool ended = duration >= _event.lengthSamples;
  if (ended) {
    // Only the state ends here; the final packet is still built below. The end time starts the
    // pause before the next event.
    _event.on = false;
    _event.endTimeMs = RtpClock::TickMs();
  } else if (duration == 0) {
    return {};
  }

  EventStep step;
  EventPacket packet{_eventPayloadType, _event.key, _event.level, _event.timestamp};
  // The duration field has 16 bits, so a duration of 65600 goes out as a full 65535 followed by a
  // packet with the remaining 65.
  if (duration > kMaxEventDuration) {
    packet.duration = kMaxEventDuration;
    // Copied before the timestamp moves on, so the closing packet keeps that of its own segment.
    step.segmentEnd = packet;
    duration -= kMaxEventDuration;
    _event.lengthSamples -= kMaxEventDuration;
    _event.timestamp = packet.timestamp = now;
  } else {
    // Only the first packet of an event carries the marker.
    packet.marker = !std::exchange(_event.firstSent, true);
  }
  packet.duration = static_cast<uint16_t>(duration);
  packet.ended = ended;
  step.packet = packet;
  return step;
}

int32_t RTPSenderAudio::SendEventPacket(const EventPacket& packet) {
  for (int left = packet.ended ? kEventEndRepeats : 1; left > 0; --left) {
    PacketBuffer buffer;
    ByteWriter writer(buffer);
    _core.WriteHeader(writer, packet.payloadType, packet.marker, packet.timestamp);
    // An event is ours alone: nobody contributed to it.
    writer.Truncate(kRtpFixedHeaderBytes);
    // The contributing sources were cut off above, so the first byte must no longer count them.
    buffer[0] = kRtpVersion2;

    writer.U8(packet.key);
    writer.U8((packet.ended ? kEventEndBit : 0) | (packet.level & kEventLevelMask));
    writer.U16(packet.duration);
    if (_core.TransmitPacket(writer.Written(), kRtpFixedHeaderBytes) != 0) return -1;
  }
  return 0;
}

// ---- Audio ----

// The marker opens a talkspurt: the first packet of a call, of a codec, or after comfort noise.
bool RTPSenderAudio::ChooseMarkerBit(FrameType frameType, int8_t payloadType) {
  const bool typeChanged = payloadType != _lastPayloadType;
  if (typeChanged && _comfortNoiseTypes.FrequencyOf(payloadType)) return false;
  if (frameType == kAudioFrameComfortNoise) {
    _inComfortNoise = true;
    return typeChanged && _lastPayloadType != kNoPayloadType;
  }
  // The exchange comes first so that the flag is cleared even when the type changed; otherwise the
  // following packet would get a second marker.
  return std::exchange(_inComfortNoise, false) || typeChanged;
}

int32_t RTPSenderAudio::SendAudioPacket(const OutgoingFrame& frame) {
  ScopedLock lock(*_audioLock);
  const bool marker = ChooseMarkerBit(frame.type, frame.payloadType);
  const int8_t redType = _redPayloadType;
  const AudioLevel level = _audioLevel;
  lock.Leave();

  // A talkspurt starts with bare audio, since there is no previous frame to repeat.
  const bool useRed = redType != kNoPayloadType && FragmentCount(frame) > 1 && !marker;
  // A frame may arrive labelled with the RED type itself; sent bare, it needs the type of its
  // primary encoding.
  const int8_t bareType =
      frame.payloadType == redType ? PrimaryPayloadType(frame) : frame.payloadType;

  PacketBuffer buffer;
  ByteWriter writer(buffer);
  // Must be read before WriteHeader, which moves the core's timestamp on to this frame. The
  // difference is the RED offset.
  const uint32_t previousTimestamp = useRed ? _core.Timestamp() : 0;
  _core.WriteHeader(writer, useRed ? redType : bareType, marker, frame.captureTimestamp);
  if (level.on) {
    WriteAudioLevelExtension(writer, level.id, level.levelDbov, frame.type == kAudioFrameSpeech);
  }
  std::span<const uint8_t> redundant;
  if (useRed) {
    const auto block = WriteRedHeaders(writer, frame, _core.Timestamp() - previousTimestamp);
    if (!block) return -1;
    redundant = *block;
  }
  // The level extension and RED block headers count as header; the redundant audio counts as
  // payload.
  const size_t headerLength = writer.Position();
  // Blocks follow in the order of their headers, redundant before primary. An empty redundant
  // block adds nothing.
  writer.Bytes(redundant);
  writer.Bytes(FragmentCount(frame) > 0 ? Fragment(frame, kPrimary) : frame.payload);
  if (!writer.Ok() || writer.Position() > _core.MaxPayloadLength()) return -1;

  {
    ScopedLock typeLock(*_audioLock);
    // Stores the frame's own type, not the RED type, so moving between bare and RED packets sets
    // no marker. A frame that could not be built never gets here, and its type still counts as new
    // for the next one.
    _lastPayloadType = frame.payloadType;
  }
  return _core.TransmitPacket(writer.Written(), headerLength);
}

}  // namespace kavrel
