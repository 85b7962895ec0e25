#include "rtp_rtcp/rtp/rtp_receiver_audio.h"

#include <array>

#include "platform/byte_io.h"
#include "rtp_rtcp/rtp/channel_splitter.h"
#include "rtp_rtcp/rtp/rtp_header.h"

namespace kavrel {
namespace {

constexpr size_t kEventBlockBytes = 4;
constexpr size_t kMaxEventsPerPacket = 10;
constexpr std::bitset<256> kDtmfDigits{0xFFFF};

// As large as the largest datagram that the sockets deliver.
constexpr size_t kMaxChannelBytes = 1600;

}  // namespace

void RTPReceiverAudio::Init() {
  SetTelephoneEventStatus(false, false, false);
  ForgetActiveEvents();
}

void RTPReceiverAudio::RegisterAudioCallback(TelephoneEventReceiver* callback) {
  _eventReceiver.Set(callback);
}

void RTPReceiverAudio::SetTelephoneEventStatus(bool enable, bool forwardToDecoder,
                                               bool detectEndOfEvent) {
  _telephoneEventOn = enable;
  _forwardEventsToDecoder = forwardToDecoder;
  _detectEndOfEvent = detectEndOfEvent;
}

void RTPReceiverAudio::ForgetActiveEvents() {
  ScopedLock lock(*_eventLock);
  _activeEvents.reset();
}

int32_t RTPReceiverAudio::ParseAudioPayload(RTPHeaderInfo& info, std::span<const uint8_t> payload,
                                            PayloadKind kind, const PayloadRecord& record) {
  if (payload.empty()) return 0;
  info.type.Audio.isCNG = kind == PayloadKind::kComfortNoise;
  info.frameType = info.type.Audio.isCNG ? kAudioFrameComfortNoise : kAudioFrameSpeech;

  if (kind == PayloadKind::kTelephoneEvent) return ParseTelephoneEvents(info, payload);
  if (kind == PayloadKind::kRed) {
    // The jitter buffer takes redundant blocks apart; a lone primary block is plain audio.
    if (payload[0] & kRedFollowBit) return DeliverWhole(info, payload);
    info.header.payloadType = payload[0];
    payload = payload.subspan(1);
  }
  return record.channels > 1 ? DeliverChannels(info, payload, record) : DeliverWhole(info, payload);
}

int32_t RTPReceiverAudio::ParseTelephoneEvents(RTPHeaderInfo& info,
                                               std::span<const uint8_t> payload) {
  if (payload.size() % kEventBlockBytes != 0) return -1;
  {
    ScopedLock lock(*_eventLock);
    TrackEvents(payload.first(std::min(payload.size(), kMaxEventsPerPacket * kEventBlockBytes)));
    // The decoder plays digits only.
    const bool playable = _activeEvents.none() || (_activeEvents & kDtmfDigits).any();
    if (!_forwardEventsToDecoder || !playable) return 0;
  }
  return DeliverWhole(info, payload);
}

// Every packet of an event repeats it, so only the changes are reported: starts first, then ends.
void RTPReceiverAudio::TrackEvents(std::span<const uint8_t> blocks) {
  std::array<uint8_t, kMaxEventsPerPacket> startedCodes{};
  std::array<uint8_t, kMaxEventsPerPacket> endedCodes{};
  ByteWriter started(startedCodes);
  ByteWriter ended(endedCodes);
  for (ByteReader reader(blocks); reader.Remaining() > 0;) {
    const uint8_t event = reader.U8();
    const bool running = (reader.U8() & kEventEndBit) == 0;
    reader.Skip(2);  // duration
    if (running == _activeEvents[event]) continue;
    _activeEvents[event] = running;
    (running ? started : ended).U8(event);
  }

  if (!_telephoneEventOn) return;
  _eventReceiver.Call([&](TelephoneEventReceiver& receiver) {
    for (const uint8_t event : started.Written()) {
      receiver.OnReceivedTelephoneEvent(_id, event, false);
    }
    if (!_detectEndOfEvent) return;
    for (const uint8_t event : ended.Written()) {
      receiver.OnReceivedTelephoneEvent(_id, event, true);
    }
  });
}

int32_t RTPReceiverAudio::DeliverWhole(RTPHeaderInfo& info, std::span<const uint8_t> payload) {
  info.type.Audio.channel = 1;
  return _core.DeliverPayload(payload, info);
}

int32_t RTPReceiverAudio::DeliverChannels(RTPHeaderInfo& info, std::span<const uint8_t> payload,
                                          const PayloadRecord& record) {
  std::array<uint8_t, kMaxChannelBytes> buffer;
  const size_t bytesPerChannel = payload.size() / record.channels;
  if (bytesPerChannel > buffer.size()) return -1;
  const std::span<uint8_t> block = std::span(buffer).first(bytesPerChannel);

  for (size_t channel = 0; channel < record.channels; ++channel) {
    if (!ExtractChannel(payload, record.channels, channel, record.bitsPerSample, block)) return -1;
    info.type.Audio.channel = static_cast<uint8_t>(channel + 1);
    if (const int32_t result = _core.DeliverPayload(block, info); result != 0) return result;
  }
  return 0;
}

}  // namespace kavrel
