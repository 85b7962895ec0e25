// Delivers received audio payloads channel by channel, and reports telephone events (RFC 2833).
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/callback_slot.h"
#include "platform/critical_section.h"
#include "rtp_rtcp/rtp/rtp_receiver_core.h"
#include "rtp_rtcp/rtp_rtcp_callbacks.h"

namespace kavrel {

/// What a packet carries.
enum class PayloadKind { kMedia, kRed, kComfortNoise, kTelephoneEvent };

/// Packets come from the network thread and settings from any. The event lock guards the running
/// events, and is held while their receiver is called.
class RTPReceiverAudio {
 public:
  RTPReceiverAudio(int32_t id, RTPReceiverCore& core) : _id(id), _core(core) {}

  void Init();
  void ChangeUniqueId(int32_t id) { _id = id; }
  void RegisterAudioCallback(TelephoneEventReceiver* callback);

  void SetTelephoneEventStatus(bool enable, bool forwardToDecoder, bool detectEndOfEvent);
  bool TelephoneEvent() const { return _telephoneEventOn; }
  bool TelephoneEventForwardToDecoder() const { return _forwardEventsToDecoder; }
  void ForgetActiveEvents();

  /// `record` describes the codec; for RED, that of the first block.
  [[nodiscard]] int32_t ParseAudioPayload(RTPHeaderInfo& info, std::span<const uint8_t> payload,
                                          PayloadKind kind, const PayloadRecord& record);

 private:
  [[nodiscard]] int32_t ParseTelephoneEvents(RTPHeaderInfo& info, std::span<const uint8_t> payload);
  void TrackEvents(std::span<const uint8_t> blocks);
  [[nodiscard]] int32_t DeliverWhole(RTPHeaderInfo& info, std::span<const uint8_t> payload);
  [[nodiscard]] int32_t DeliverChannels(RTPHeaderInfo& info, std::span<const uint8_t> payload,
                                        const PayloadRecord& record);

  std::atomic<int32_t> _id;
  RTPReceiverCore& _core;

  std::atomic<bool> _telephoneEventOn = false;
  std::atomic<bool> _forwardEventsToDecoder = false;
  std::atomic<bool> _detectEndOfEvent = false;

  CallbackSlot<TelephoneEventReceiver> _eventReceiver;
  const std::unique_ptr<CriticalSection> _eventLock = CriticalSection::Create();
  std::bitset<256> _activeEvents;  ///< By event code: started and not yet ended.
};

}  // namespace kavrel
