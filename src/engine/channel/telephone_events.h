// A channel's keypad events: out of band (RFC 2833), in band, and their local feedback.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/channel/channel_core.h"
#include "engine/mixer/dtmf_inband.h"

namespace kavrel::engine {

/// API threads queue events; they are sent, and fed back, on the capture thread.
class TelephoneEvents : private ChannelPart, public TelephoneEventReceiver {
 public:
  TelephoneEvents(const ChannelLog& log, AudioCodingModule& acm, RtpRtcp& rtp,
                  OutputMixer& outputMixer)
      : ChannelPart(log), _acm(acm), _rtp(rtp), _outputMixer(outputMixer) {}

  /// `playDtmfEvent` has the tone played locally too, when its turn comes.
  [[nodiscard]] int SendTelephoneEventOutband(const DtmfInbandQueue::Tone& event,
                                              bool playDtmfEvent);
  [[nodiscard]] int SendTelephoneEventInband(const DtmfInbandQueue::Tone& event,
                                             bool playDtmfEvent);

  [[nodiscard]] int SetSendTelephoneEventPayloadType(uint8_t type);
  [[nodiscard]] int GetSendTelephoneEventPayloadType(uint8_t& type) const;

  /// Whether received events are played as tones.
  [[nodiscard]] int SetDtmfPlayoutStatus(bool enable);
  bool DtmfPlayoutStatus() const { return _acm.DtmfPlayoutStatus(); }

  /// For every frame that is about to be encoded: replaces its audio while a tone is due.
  void InsertInbandTone(AudioFrame& frame);

 private:
  static constexpr uint8_t kDefaultEventPayloadType = 106;

  void StartNextInbandTone();
  void PlayFeedback(const DtmfInbandQueue::Tone& tone);

  void OnReceivedTelephoneEvent(int32_t id, uint8_t event, bool endOfEvent) override;
  void OnPlayTelephoneEvent(int32_t id, uint8_t event, uint16_t lengthMs, uint8_t volume) override;

  AudioCodingModule& _acm;
  RtpRtcp& _rtp;
  OutputMixer& _outputMixer;  ///< Plays the local feedback.
  DtmfInbandQueue _dtmfQueue{_trace.Id()};
  DtmfInband _dtmfGenerator{_trace.Id()};
  std::atomic<bool> _feedbackOutbandDtmf = false;
  std::atomic<bool> _feedbackInbandDtmf = false;
  std::atomic<uint8_t> _telephoneEventPayloadType = kDefaultEventPayloadType;
};

}  // namespace kavrel::engine
