// The module's operations that belong to one medium.
#include "rtp_rtcp/module_rtp_rtcp_impl.h"

namespace kavrel {

// ---- Audio ----

int32_t ModuleRtpRtcpImpl::RegisterAudioCallback(TelephoneEventReceiver* callback) {
  _trace.ModuleCall("RegisterAudioCallback(messagesCallback:0x%x)", Address(callback));
  // The sender's Audio() may only be used in an audio module, so this check comes before it here
  // and in the methods below.
  if (!_audio) return -1;
  _rtpSender.Audio()->RegisterAudioCallback(callback);
  // The sender and the receiver each get the callback, as telephone events can occur in both
  // directions.
  _rtpReceiver.Audio().RegisterAudioCallback(callback);
  return 0;
}

int32_t ModuleRtpRtcpImpl::SetAudioPacketSize(uint16_t packetSizeSamples) {
  _trace.ModuleCall("SetAudioPacketSize(%u)", packetSizeSamples);
  if (!_audio) return -1;
  _rtpSender.Audio()->SetAudioPacketSize(packetSizeSamples);
  return 0;
}

int32_t ModuleRtpRtcpImpl::CurrentSendFrequencyHz() const {
  _trace.ModuleCall("CurrentSendFrequencyHz()");
  // A video module answers 0, which is no valid clock rate, so callers can tell the two apart.
  return _audio ? static_cast<int32_t>(_rtpSender.Audio()->ClockRate()) : 0;
}

int32_t ModuleRtpRtcpImpl::SetTelephoneEventStatus(bool enable, bool forwardToDecoder,
                                                   bool detectEndOfTone) {
  _trace.ModuleCall("SetTelephoneEventStatus(enable:%d forwardToDecoder:%d detectEndOfTone:%d)",
                    enable, forwardToDecoder, detectEndOfTone);
  // The receiver's audio part is reached without asking for the medium, unlike the sender's. The
  // setting is therefore accepted by a video module too, and the two getters below can read it
  // there.
  _rtpReceiver.Audio().SetTelephoneEventStatus(enable, forwardToDecoder, detectEndOfTone);
  return 0;
}

bool ModuleRtpRtcpImpl::TelephoneEvent() const {
  _trace.ModuleCall("TelephoneEvent()");
  return _rtpReceiver.Audio().TelephoneEvent();
}

bool ModuleRtpRtcpImpl::TelephoneEventForwardToDecoder() const {
  _trace.ModuleCall("TelephoneEventForwardToDecoder()");
  return _rtpReceiver.Audio().TelephoneEventForwardToDecoder();
}

bool ModuleRtpRtcpImpl::SendTelephoneEventActive(int8_t& telephoneEvent) const {
  _trace.ModuleCall("SendTelephoneEventActive()");
  // In a video module the result is false and telephoneEvent keeps the value it had.
  return _audio && _rtpSender.Audio()->SendTelephoneEventActive(telephoneEvent);
}

int32_t ModuleRtpRtcpImpl::SendTelephoneEventOutband(uint8_t key, uint16_t timeMs, uint8_t level) {
  _trace.ModuleCall("SendTelephoneEventOutband(key:%u, timeMs:%u, level:%u)", key, timeMs, level);
  // The three values are handed over as one event. The sender's result goes back unchanged, so -1
  // from here means at least that the medium was wrong.
  return _audio ? _rtpSender.Audio()->SendTelephoneEventOutband({key, timeMs, level}) : -1;
}

int32_t ModuleRtpRtcpImpl::SetSendREDPayloadType(int8_t payloadType) {
  _trace.ModuleCall("SetSendREDPayloadType(%d)", payloadType);
  // The sender decides whether the payload type is acceptable, and its result is returned as it
  // is.
  return _audio ? _rtpSender.Audio()->SetSendREDPayloadType(payloadType) : -1;
}

int32_t ModuleRtpRtcpImpl::SendREDPayloadType(int8_t& payloadType) const {
  _trace.ModuleCall("SendREDPayloadType()");
  // On a video module payloadType stays unwritten, so the caller must look at the result before
  // using it.
  return _audio ? _rtpSender.Audio()->SendREDPayloadType(payloadType) : -1;
}

int32_t ModuleRtpRtcpImpl::SetRTPAudioLevelIndicationStatus(bool enable, uint8_t id) {
  _trace.ModuleCall("SetRTPAudioLevelIndicationStatus(enable=%d, ID=%u)", enable, id);
  return _audio ? _rtpSender.Audio()->SetRTPAudioLevelIndicationStatus(enable, id) : -1;
}

int32_t ModuleRtpRtcpImpl::GetRTPAudioLevelIndicationStatus(bool& enable, uint8_t& id) const {
  _trace.ModuleCall("GetRTPAudioLevelIndicationStatus()");
  // Neither output is written in this case.
  if (!_audio) return -1;
  _rtpSender.Audio()->GetRTPAudioLevelIndicationStatus(enable, id);
  return 0;
}

int32_t ModuleRtpRtcpImpl::SetAudioLevel(uint8_t levelDbov) {
  _trace.ModuleCall("SetAudioLevel(level_dBov:%u)", levelDbov);
  return _audio ? _rtpSender.Audio()->SetAudioLevel(levelDbov) : -1;
}

// ---- Video ----

int32_t ModuleRtpRtcpImpl::RegisterIncomingVideoCallback(RtpVideoObserver* callback) {
  _trace.ModuleCall("RegisterIncomingVideoCallback(incomingMessagesCallback:0x%x)",
                    Address(callback));
  // Both receivers get the callback, because the video observer is served from RTCP packets as
  // well as from the media stream.
  _rtcpReceiver.RegisterIncomingVideoCallback(callback);
  _rtpReceiver.Video().RegisterIncomingVideoCallback(callback);
  return 0;
}

int32_t ModuleRtpRtcpImpl::SetCameraDelay(int32_t delayMs) {
  _trace.ModuleCall("SetCameraDelay(%d)", delayMs);
  // The delay belongs to the RTCP sender of whichever module does the sending. With children that
  // is each child, and otherwise this module.
  return ApplyToChildrenOrSelf(
      [&](auto& module) { return module._rtcpSender.SetCameraDelay(delayMs); });
}

int32_t ModuleRtpRtcpImpl::SetGenericFECStatus(bool enable, uint8_t payloadTypeRED,
                                               uint8_t payloadTypeFEC) {
  // The branches differ only in what they trace. The settings below are passed on in both cases.
  if (enable) {
    _trace.ModuleCall("SetGenericFECStatus(enable, %u)", payloadTypeRED);
  } else {
    _trace.ModuleCall("SetGenericFECStatus(disable)");
  }
  if (_audio) return -1;
  // Both payload types are handed over together with the switch, even when FEC is turned off, so a
  // caller who disables it must still pass values it is content to have stored.
  _rtpSender.Video()->SetGenericFECStatus({enable, payloadTypeRED, payloadTypeFEC});
  return 0;
}

int32_t ModuleRtpRtcpImpl::GenericFECStatus(bool& enable, uint8_t& payloadTypeRED,
                                            uint8_t& payloadTypeFEC) {
  _trace.ModuleCall("GenericFECStatus()");
  if (_audio) return -1;
  // The status is fetched once, so the three outputs belong to the same moment.
  const GenericFecStatus status = _rtpSender.Video()->GenericFECStatus();
  enable = status.on;
  payloadTypeRED = status.redPayloadType;
  payloadTypeFEC = status.fecPayloadType;
  // FEC counts as on if this module or any video child uses it. The payload types remain this
  // module's own, even if only a child has FEC on.
  ForEachChild([&](auto& child) {
    // The medium is tested first because an audio child has no video sender to ask.
    enable |= !child._audio && child._rtpSender.Video()->GenericFECStatus().on;
  });
  return 0;
}

int32_t ModuleRtpRtcpImpl::SetFECCodeRate(uint8_t keyFrameCodeRate, uint8_t deltaFrameCodeRate) {
  _trace.ModuleCall("SetFECCodeRate(%u, %u)", keyFrameCodeRate, deltaFrameCodeRate);
  return ApplyToChildrenOrSelf([&](auto& module) {
    // The check is on the module that the rates land on, not on this one, since a child may be of
    // the other medium. An audio module yields -1 and is left unchanged.
    if (module._audio) return -1;
    module._rtpSender.Video()->SetFECCodeRate(keyFrameCodeRate, deltaFrameCodeRate);
    return 0;
  });
}

int32_t ModuleRtpRtcpImpl::SetFECUepProtection(bool keyUseUepProtection,
                                               bool deltaUseUepProtection) {
  _trace.ModuleCall("SetFECUepProtection(%d, %d)", keyUseUepProtection, deltaUseUepProtection);
  return ApplyToChildrenOrSelf([&](auto& module) {
    // As with the code rates, each target is checked for its own medium before its video sender is
    // used.
    if (module._audio) return -1;
    module._rtpSender.Video()->SetFECUepProtection(keyUseUepProtection, deltaUseUepProtection);
    return 0;
  });
}

int32_t ModuleRtpRtcpImpl::SetH263InverseLogic(bool enable) {
  _trace.ModuleCall("SetH263InverseLogic(%s)", enable ? "true" : "false");
  // The receiver's video part takes this in either kind of module, so the call has no failure
  // case.
  _rtpReceiver.Video().SetH263InverseLogic(enable);
  return 0;
}

RtpVideoType ModuleRtpRtcpImpl::ReceivedVideoCodecType() const {
  // The answer follows the last payload received, so it can change when the far end switches
  // codecs.
  return _rtpReceiver.LastPayload().videoType;
}

RtpVideoType ModuleRtpRtcpImpl::SendVideoCodecType() const {
  // An audio module has no video sender to ask and gives the neutral type.
  return _audio ? RtpVideoType::kGeneric : _rtpSender.Video()->VideoCodecType();
}

}  // namespace kavrel
