/*
 * Sends keypad events in one of two ways. Out of band, the event goes straight to the RTP module,
 * which calls OnPlayTelephoneEvent when it is to be heard locally. In band, it waits in a queue
 * until InsertInbandTone, called for each frame, finds the generator idle and the pause over, and
 * then writes the tone into the audio. Both ways share PlayFeedback, each under its own flag.
 */
#include "engine/channel/telephone_events.h"

#include "engine/channel/payloads.h"
#include "engine/mixer/output_mixer.h"

namespace kavrel::engine {
namespace {

// A detector needs a pause to tell a repeated digit from a long one.
constexpr uint32_t kPauseBetweenTonesMs = 100;

}  // namespace

int TelephoneEvents::SendTelephoneEventOutband(const DtmfInbandQueue::Tone& event,
                                               bool playDtmfEvent) {
  _trace.DebugInfo("Channel::SendTelephoneEventOutband(..., playDtmfEvent=%d)", playDtmfEvent);
  // Set before the event is handed over, because OnPlayTelephoneEvent reads it when the module
  // gets to the event.
  _feedbackOutbandDtmf = playDtmfEvent;
  if (_rtp.SendTelephoneEventOutband(event.eventCode, event.lengthMs, event.attenuationDb) == 0) {
    return 0;
  }
  _statistics.Warn(ORV_SEND_DTMF_FAILED, "SendTelephoneEventOutband() failed to send event");
  return -1;
}

int TelephoneEvents::SendTelephoneEventInband(const DtmfInbandQueue::Tone& event,
                                              bool playDtmfEvent) {
  _trace.DebugInfo("Channel::SendTelephoneEventInband(..., playDtmfEvent=%d)", playDtmfEvent);
  // One flag serves the whole queue, so the latest call also decides for tones still waiting.
  _feedbackInbandDtmf = playDtmfEvent;
  if (_dtmfQueue.AddDtmf(event) == 0) return 0;
  _statistics.Warn(ORV_SEND_DTMF_FAILED, "SendTelephoneEventInband() failed to send event");
  return -1;
}

int TelephoneEvents::SetSendTelephoneEventPayloadType(uint8_t type) {
  TraceEntry("SetSendTelephoneEventPayloadType");
  if (type > kMaxPayloadType) {
    return _statistics.Fail(ORV_INVALID_ARGUMENT,
                            "SetSendTelephoneEventPayloadType() invalid type");
  }
  if (!RegisterSendPayload(_rtp, {type, "telephone-event", 8000, 0, 1, 0})) {
    return _statistics.Fail(
        ORV_RTP_RTCP_MODULE_ERROR,
        "SetSendTelephoneEventPayloadType() failed to register sendpayload type");
  }
  // Stored after the registration succeeds, so a failed call leaves the getter with the previous
  // type, or with the default if none was set.
  _telephoneEventPayloadType = type;
  return 0;
}

int TelephoneEvents::GetSendTelephoneEventPayloadType(uint8_t& type) const {
  TraceEntry("GetSendTelephoneEventPayloadType");
  type = _telephoneEventPayloadType;
  _trace.StateInfo("GetSendTelephoneEventPayloadType() => type=%u", type);
  return 0;
}

int TelephoneEvents::SetDtmfPlayoutStatus(bool enable) {
  TraceEntry("SetDtmfPlayoutStatus");
  if (_acm.SetDtmfPlayoutStatus(enable) == 0) return 0;
  _statistics.Warn(ORV_AUDIO_CODING_MODULE_ERROR,
                   "SetDtmfPlayoutStatus() failed to set Dtmf playout");
  return -1;
}

void TelephoneEvents::InsertInbandTone(AudioFrame& frame) {
  // The generator is asked twice because the first branch may start a tone, which then begins in
  // this very frame. The pause grows only on frames that carry no tone.
  if (!_dtmfGenerator.IsAddingTone()) StartNextInbandTone();
  if (!_dtmfGenerator.IsAddingTone()) {
    _dtmfGenerator.UpdateDelaySinceLastTone();
  } else if (_dtmfGenerator.Get10msTone(frame) != 0) {
    _trace.Warning("Channel::EncodeAndSend() inserting Dtmf failed");
  }
}

void TelephoneEvents::StartNextInbandTone() {
  // The pause must be exceeded: 100 ms still waits, 110 ms passes. The queue is asked after this
  // check, since a tone taken from it too early would be lost.
  if (_dtmfGenerator.DelaySinceLastTone() <= kPauseBetweenTonesMs) return;
  const auto tone = _dtmfQueue.NextDtmf();
  if (!tone) return;
  // Queued tones have been checked.
  static_cast<void>(_dtmfGenerator.AddTone(tone->eventCode, tone->lengthMs, tone->attenuationDb));
  if (_feedbackInbandDtmf) PlayFeedback(*tone);
}

void TelephoneEvents::PlayFeedback(const DtmfInbandQueue::Tone& tone) {
  // Queued tones have been checked, and a refusal is recorded.
  static_cast<void>(_outputMixer.PlayDtmfTone(
      tone.eventCode, tone.lengthMs - kDtmfFeedbackShorteningMs, tone.attenuationDb));
}

void TelephoneEvents::OnReceivedTelephoneEvent(int32_t id, uint8_t event, bool endOfEvent) {
  _trace.Stream("Channel::OnReceivedTelephoneEvent(id=%d, event=%u,endOfEvent=%d)", id, event,
                endOfEvent);
}

void TelephoneEvents::OnPlayTelephoneEvent(int32_t id, uint8_t event, uint16_t lengthMs,
                                           uint8_t volume) {
  _trace.Stream("Channel::OnPlayTelephoneEvent(id=%d, event=%u, lengthMs=%u,volume=%u)", id, event,
                lengthMs, volume);
  // Telephone events also cover signals that are no keypad tone, so codes above the limit get no
  // local feedback. Tones from the in-band queue need no such test.
  if (_feedbackOutbandDtmf && event <= kMaxDtmfCode) PlayFeedback({event, lengthMs, volume});
}

}  // namespace kavrel::engine
