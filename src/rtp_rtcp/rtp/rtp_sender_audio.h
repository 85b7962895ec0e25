// Turns an audio frame into one RTP packet, plain or as RED (RFC 2198), and sends telephone events
// (RFC 2833) in place of the audio while they last.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/callback_slot.h"
#include "platform/critical_section.h"
#include "rtp_rtcp/rtp/dtmf_outband_queue.h"
#include "rtp_rtcp/rtp/payload_record.h"
#include "rtp_rtcp/rtp/rtp_sender_core.h"
#include "rtp_rtcp/rtp_rtcp_callbacks.h"

namespace kavrel {

/// The payload type of a RED frame's primary encoding; the frame's own when it names none.
int8_t PrimaryPayloadType(const OutgoingFrame& frame);

/// Frames come from the encoding thread and settings from any. The audio lock guards the state and
/// is released before the core or the event receiver is called.
class RTPSenderAudio {
 public:
  RTPSenderAudio(int32_t id, RTPSenderCore& core) : _id(id), _core(core) {}

  /// Forgets the payload types and all events.
  void Init();
  void ChangeUniqueId(int32_t id) { _id = id; }
  void RegisterAudioCallback(TelephoneEventReceiver* callback);

  /// Notes the types of comfort noise and of events. Fails for comfort noise at an unknown rate.
  [[nodiscard]] bool RegisterPayload(int8_t payloadType, const PayloadRecord& record);
  /// The type stops being comfort noise, since it may be given to a codec next.
  void ForgetPayloadType(int8_t payloadType);

  void SetClockRate(uint32_t rateHz);
  uint32_t ClockRate() const;
  void SetAudioPacketSize(uint16_t samples);

  [[nodiscard]] int32_t SetRTPAudioLevelIndicationStatus(bool enable, uint8_t id);
  void GetRTPAudioLevelIndicationStatus(bool& enable, uint8_t& id) const;
  [[nodiscard]] int32_t SetAudioLevel(uint8_t levelDbov);

  [[nodiscard]] int32_t SetSendREDPayloadType(int8_t payloadType);
  [[nodiscard]] int32_t SendREDPayloadType(int8_t& payloadType) const;
  bool IsRedPayloadType(int8_t payloadType) const;

  [[nodiscard]] int32_t SendTelephoneEventOutband(const DtmfOutbandEvent& event);
  bool SendTelephoneEventActive(int8_t& event) const;

  [[nodiscard]] int32_t SendAudioFrame(const OutgoingFrame& frame);

 private:
  struct AudioLevel {
    bool on = false;
    uint8_t id = 0;
    uint8_t levelDbov = 0;
  };

  /// The event being sent, or the last one. Timestamps are capture timestamps.
  struct Event {
    bool on = false;
    bool firstSent = false;
    uint8_t key = 0;
    uint8_t level = 0;
    uint32_t timestamp = 0;
    uint32_t lengthSamples = 0;
    uint32_t lastPacketTimestamp = 0;
    uint32_t endTimeMs = 0;
  };

  struct EventPacket {
    int8_t payloadType = 0;
    uint8_t key = 0;
    uint8_t level = 0;
    uint32_t timestamp = 0;
    uint16_t duration = 0;
    bool marker = false;
    bool ended = false;
  };

  /// What one frame sends of the running event: nothing, a packet, or the last packet of one
  /// segment of a long event and the first of the next.
  struct EventStep {
    std::optional<EventPacket> segmentEnd;
    std::optional<EventPacket> packet;
  };

  void StartQueuedEvent(uint32_t captureTimestamp);
  EventStep AdvanceEvent(const OutgoingFrame& frame);
  [[nodiscard]] int32_t SendEventPacket(const EventPacket& packet);

  bool ChooseMarkerBit(FrameType frameType, int8_t payloadType);
  [[nodiscard]] int32_t SendAudioPacket(const OutgoingFrame& frame);

  std::atomic<int32_t> _id;
  RTPSenderCore& _core;

  CallbackSlot<TelephoneEventReceiver> _eventFeedback;

  const std::unique_ptr<CriticalSection> _audioLock = CriticalSection::Create();
  uint32_t _clockRate = kDefaultAudioClockRateHz;
  uint16_t _packetSizeSamples = 160;
  int8_t _eventPayloadType = kNoPayloadType;
  int8_t _redPayloadType = kNoPayloadType;
  int8_t _lastPayloadType = kNoPayloadType;
  ComfortNoiseTypes _comfortNoiseTypes;
  bool _inComfortNoise = false;
  AudioLevel _audioLevel;
  DtmfOutbandQueue _eventQueue;
  Event _event;
};

}  // namespace kavrel
