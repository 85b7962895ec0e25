/*
 * Reacts to what the RTP/RTCP module reports about the received stream and passes it on to
 * registered observers under the channel's own ID. New payload types become decoders in the coding
 * module, and a new source resets the receive counters. Packet time-outs work as a pair:
 * OnPacketTimeout sets a flag that lets the next media packet report the restart. Dead-or-alive
 * samples are judged together with the playout state, counted and reported, while the module
 * itself holds the period and the on/off state that the getters read.
 */
#include "engine/channel/stream_events.h"

#include "engine/channel/playout_path.h"
#include "platform/text.h"

namespace kavrel::engine {

int StreamEvents::RegisterRTPObserver(OrvRTPObserver& observer) {
  TraceEntry("RegisterRTPObserver");
  return _rtpObserver.Register(observer, _statistics, "RegisterRTPObserver() observer");
}

int StreamEvents::DeRegisterRTPObserver() {
  TraceEntry("DeRegisterRTPObserver");
  return _rtpObserver.DeRegister(_statistics, "DeRegisterRTPObserver() observer");
}

int StreamEvents::RegisterRTCPObserver(OrvRTCPObserver& observer) {
  TraceEntry("RegisterRTCPObserver");
  return _rtcpObserver.Register(observer, _statistics, "RegisterRTCPObserver() observer");
}

int StreamEvents::DeRegisterRTCPObserver() {
  TraceEntry("DeRegisterRTCPObserver");
  return _rtcpObserver.DeRegister(_statistics, "DeRegisterRTCPObserver() observer");
}

int32_t StreamEvents::OnInitializeDecoder(int32_t id, int8_t payloadType, const char* payloadName,
                                          int frequency, uint8_t channels, uint32_t rate) {
  _trace.DebugInfo(
      "Channel::OnInitializeDecoder(id=%d, payloadType=%d, payloadName=%s, frequency=%d, "
      "channels=%u, rate=%u)",
      id, payloadType, payloadName, frequency, channels, rate);
  CodecInst codec;
  // For the packet size, if it has one.
  static_cast<void>(AudioCodingModule::Codec(payloadName, codec, frequency));
  // The lookup above fills in a whole record, so the values announced for this stream must be
  // written after it. The packet size is what remains of the lookup.
  CopyTextCut(codec.plname, payloadName);
  codec.pltype = payloadType;
  codec.plfreq = frequency;
  codec.channels = channels;
  codec.rate = static_cast<int32_t>(rate);
  if (_acm.RegisterReceiveCodec(codec) == 0) return 0;

  _statistics.SetLastError(ORV_AUDIO_CODING_MODULE_ERROR);
  return _trace.Fail(kTraceWarning,
                     "Channel::OnInitializeDecoder() invalid codec (pt=%d, name=%s) received - 1",
                     payloadType, payloadName);
}

void StreamEvents::OnIncomingSSRCChanged(int32_t id, uint32_t ssrc) {
  _trace.DebugInfo("Channel::OnIncomingSSRCChanged(id=%d, SSRC=%u)", id, ssrc);
  // The figures so far belong to the old source. They are reset before the observer is told, so
  // that whatever it reads from its callback concerns the new one.
  static_cast<void>(_rtp.ResetReceiveDataCountersRTP());  // Resetting cannot fail.
  static_cast<void>(_rtp.ResetStatisticsRTP());
  _rtpObserver.Call(
      [&](OrvRTPObserver& observer) { observer.OnIncomingSSRCChanged(_channelId, ssrc); });
}

void StreamEvents::OnIncomingCSRCChanged(int32_t id, uint32_t csrc, bool added) {
  _trace.DebugInfo("Channel::OnIncomingCSRCChanged(id=%d, CSRC=%u, added=%d)", id, csrc, added);
  _rtpObserver.Call(
      [&](OrvRTPObserver& observer) { observer.OnIncomingCSRCChanged(_channelId, csrc, added); });
}

void StreamEvents::OnApplicationDataReceived(int32_t id, uint8_t subType, uint32_t name,
                                             uint16_t length, const uint8_t* data) {
  _trace.DebugInfo("Channel::OnApplicationDataReceived(id=%d, subType=%u, name=%u, length=%u)", id,
                   subType, name, length);
  _rtcpObserver.Call([&](OrvRTCPObserver& observer) {
    // The observer takes the data before the length, the reverse of this callback's order.
    observer.OnApplicationDataReceived(_channelId, subType, name, data, length);
  });
}

int StreamEvents::SetPacketTimeoutNotification(bool enable, int timeoutSeconds) {
  TraceEntry("SetPacketTimeoutNotification");
  // Stored before arming, because ArmPacketTimeout reads it, and kept so that the same time-out
  // can be armed again after the receiver is reset. Enabling with 0 seconds is the same as
  // switching off.
  _packetTimeoutSeconds = enable ? timeoutSeconds : 0;
  ArmPacketTimeout();
  return 0;
}

int StreamEvents::GetPacketTimeoutNotification(bool& enabled, int& timeoutSeconds) const {
  // Read once, so that both results agree even if another thread changes the setting meanwhile.
  // While the notification is off, timeoutSeconds is left unwritten.
  const int seconds = _packetTimeoutSeconds;
  enabled = seconds != 0;
  if (enabled) timeoutSeconds = seconds;
  _trace.StateInfo("GetPacketTimeoutNotification() => enabled=%d, timeoutSeconds=%d", enabled,
                   seconds);
  return 0;
}

// Converts to the module's milliseconds: 5 seconds become 5000, and the 0 kept for "off" stays 0.
void StreamEvents::ArmPacketTimeout() {
  // Setting the time-out cannot fail.
  static_cast<void>(_rtp.SetPacketTimeout(_packetTimeoutSeconds * 1000, /*rtcpTimeoutMs=*/0));
}

void StreamEvents::OnPacketTimeout(int32_t id) {
  _trace.DebugInfo("Channel::OnPacketTimeout(id=%d)", id);
  // With neither reception nor an external transport, silence is expected and is not worth a
  // report.
  if (!_state.receiving && !_state.externalTransport) return;
  _observer.Call([&](OrvaneObserver& observer) {
    // Set inside the call, so it records a time-out that an observer was really given. Without
    // one, no restart is announced later either.
    _packetTimedOut = true;
    _trace.DebugInfo("Channel::OnPacketTimeout() => CallbackOnError(ORV_RECEIVE_PACKET_TIMEOUT)");
    observer.CallbackOnError(_channelId, ORV_RECEIVE_PACKET_TIMEOUT);
  });
}

void StreamEvents::OnReceivedPacket(int32_t id, RtpRtcpPacketType packetType) {
  _trace.DebugInfo("Channel::OnReceivedPacket(id=%d, packetType=%d)", id,
                   static_cast<int>(packetType));
  // RTCP alone does not end a time-out, and without the flag every media packet would be announced
  // as a restart.
  if (!_packetTimedOut || packetType != RtpRtcpPacketType::kMedia) return;
  _observer.Call([&](OrvaneObserver& observer) {
    // Cleared before the observer is told, so one time-out gives one restart. If no observer is
    // registered by then, the flag stays set and a later media packet tries again.
    _packetTimedOut = false;
    _trace.DebugInfo(
        "Channel::OnReceivedPacket() => CallbackOnError(ORV_PACKET_RECEIPT_RESTARTED)");
    observer.CallbackOnError(_channelId, ORV_PACKET_RECEIPT_RESTARTED);
  });
}

int StreamEvents::RegisterDeadOrAliveObserver(OrvDeadOrAliveObserver& observer) {
  TraceEntry("RegisterDeadOrAliveObserver");
  return _deadOrAliveObserver.Register(observer, _statistics,
                                       "RegisterDeadOrAliveObserver() observer");
}

int StreamEvents::DeRegisterDeadOrAliveObserver() {
  TraceEntry("DeRegisterDeadOrAliveObserver");
  return _deadOrAliveObserver.DeRegister(_statistics, "DeRegisterDeadOrAliveObserver() observer");
}

int StreamEvents::SetPeriodicDeadOrAliveStatus(bool enable, int sampleTimeSeconds) {
  TraceEntry("SetPeriodicDeadOrAliveStatus");
  // A missing observer is no error, as it may be registered later. Until then samples are neither
  // reported nor counted.
  if (!_deadOrAliveObserver.IsSet()) {
    _trace.Warning("SetPeriodicDeadOrAliveStatus() connection observer has not been registered");
  }
  auto seconds = static_cast<uint8_t>(sampleTimeSeconds);
  if (enable) {
    // Both counts start again whenever the reports are enabled, even if they were already on. This
    // comes before the module is switched on, so the first new sample is not wiped.
    ResetDeadOrAliveCounters();
  } else {
    // The module wants a period even to switch off, so it gets the one it has.
    bool enabled = false;
    // Replaces the caller's period with the current one. With reports running every 10 seconds,
    // disabling passes false and 10, whatever sampleTimeSeconds says. If they are already off,
    // there is nothing to do and the call succeeds.
    static_cast<void>(_rtp.PeriodicDeadOrAliveStatus(enabled, seconds));  // Reading cannot fail.
    if (!enabled) return 0;
  }
  if (_rtp.SetPeriodicDeadOrAliveStatus(enable, seconds) != 0) {
    return _statistics.Fail(ORV_RTP_RTCP_MODULE_ERROR,
                            "SetPeriodicDeadOrAliveStatus() failed to set dead-or-alive status");
  }
  return 0;
}

int StreamEvents::GetPeriodicDeadOrAliveStatus(bool& enabled, int& sampleTimeSeconds) const {
  uint8_t seconds = 0;
  static_cast<void>(_rtp.PeriodicDeadOrAliveStatus(enabled, seconds));  // Reading cannot fail.
  sampleTimeSeconds = seconds;
  _trace.StateInfo("GetPeriodicDeadOrAliveStatus() => enabled=%d, sampleTimeSeconds=%d", enabled,
                   sampleTimeSeconds);
  return 0;
}

void StreamEvents::ResetDeadOrAliveCounters() {
  _deadCount = 0;
  _aliveCount = 0;
}

int StreamEvents::GetDeadOrAliveCounters(int& countDead, int& countAlive) const {
  bool enabled = false;
  uint8_t seconds = 0;
  static_cast<void>(_rtp.PeriodicDeadOrAliveStatus(enabled, seconds));  // Reading cannot fail.
  // The caller's variables stay unwritten in this case, although the old counts still exist.
  if (!enabled) return -1;
  countDead = _deadCount;
  countAlive = _aliveCount;
  return 0;
}

void StreamEvents::OnPeriodicDeadOrAlive(int32_t id, DeadOrAliveState state) {
  _trace.DebugInfo("Channel::OnPeriodicDeadOrAlive(id=%d, alive=%d)", id, static_cast<int>(state));
  // A peer that sends only RTCP may be pausing in comfort noise. If the jitter buffer is concealing
  // instead, its audio was cut off.
  const bool cutOff = _state.playing && _playout.HasRunDry();
  // Incoming media settles the matter at once. RTCP alone counts as alive if playout is stopped or
  // still has audio, and as dead if it has run dry. Any other state is dead.
  const bool alive =
      state == DeadOrAliveState::kAlive || (state == DeadOrAliveState::kAliveByRtcp && !cutOff);
  _deadOrAliveObserver.Call([&](OrvDeadOrAliveObserver& observer) {
    // The conditional picks the counter itself, so the increment lands in the member. It comes
    // before the callback, so an observer that reads the counters finds this sample included.
    ++(alive ? _aliveCount : _deadCount);
    observer.OnPeriodicDeadOrAlive(_channelId, alive);
  });
}

}  // namespace kavrel::engine
