/*
 * Checks the API's arguments and the channel's state, then forwards the settings to the RTP/RTCP
 * module and, for redundancy, to the ACM. Nothing is cached, so the getters ask the modules each
 * time. The SSRC, the starting timestamp and sequence number and the keepalive can be set only
 * while the channel is not sending; an application-defined RTCP packet needs the opposite.
 * Failures are recorded in _statistics along with the error code the API reports.
 */
#include "engine/channel/rtp_settings.h"

#include "orvane/rtp_rtcp.h"

namespace kavrel::engine {
namespace {

constexpr int kMinKeepaliveSeconds = 1;
// In milliseconds this is 60000, which still fits the 16 bits the module takes (at most 65535).
constexpr int kMaxKeepaliveSeconds = 60;

}  // namespace

RtpSettings::RtpSettings(const ChannelLog& log, const ChannelState& state, AudioCodingModule& acm,
                         RtpRtcp& rtp)
    : ChannelPart(log), _state(state), _acm(acm), _rtp(rtp) {}

// Serves the setters whose failures share one error code. The message goes through "%s", so a
// percent sign in it is not read as a format.
int RtpSettings::Checked(int32_t result, const char* message) const {
  return result == 0 ? 0 : _statistics.Fail(ORV_RTP_RTCP_MODULE_ERROR, "%s", message);
}

int RtpSettings::SetLocalSSRC(uint32_t ssrc) {
  TraceEntry("SetLocalSSRC");
  // The SSRC names the stream to its receivers, so it must not change under a stream that is being
  // sent.
  if (_state.sending)
    return _statistics.Fail(ORV_ALREADY_SENDING, "SetLocalSSRC() already sending");
  return Checked(_rtp.SetSSRC(ssrc), "SetLocalSSRC() failed to set SSRC");
}

int RtpSettings::GetLocalSSRC(uint32_t& ssrc) const {
  ssrc = _rtp.SSRC();
  _trace.StateInfo("GetLocalSSRC() => ssrc=%u", ssrc);
  return 0;
}

int RtpSettings::GetRemoteSSRC(uint32_t& ssrc) const {
  ssrc = _rtp.RemoteSSRC();
  _trace.StateInfo("GetRemoteSSRC() => ssrc=%u", ssrc);
  return 0;
}

int RtpSettings::GetRemoteCSRCs(uint32_t* csrcs) const {
  TraceEntry("GetRemoteCSRCs");
  if (!csrcs) {
    return _statistics.Fail(ORV_INVALID_ARGUMENT, "GetRemoteCSRCs() invalid array argument");
  }
  // No size is passed along, so the array needs room for kMaxRemoteCsrcs entries. The count is
  // also the return value: 0 is an empty list, while a null array gives -1.
  const int count = _rtp.RemoteCSRCs(csrcs);
  if (count == 0) _trace.StateInfo("GetRemoteCSRCs() => list is empty!");
  for (int i = 0; i < count; ++i) {
    _trace.StateInfo("GetRemoteCSRCs() => arrCSRC[%d]=%u", i, csrcs[i]);
  }
  return count;
}

int RtpSettings::SetInitTimestamp(uint32_t timestamp) {
  TraceEntry("SetInitTimestamp");
  if (_state.sending) {
    return _statistics.Fail(ORV_CHANGE_WHILE_SENDING, "SetInitTimestamp() already sending");
  }
  return Checked(_rtp.SetStartTimestamp(timestamp), "SetInitTimestamp() failed to set timestamp");
}

int RtpSettings::SetInitSequenceNumber(int16_t sequenceNumber) {
  TraceEntry("SetInitSequenceNumber");
  if (_state.sending) {
    return _statistics.Fail(ORV_CHANGE_WHILE_SENDING, "SetInitSequenceNumber() already sending");
  }
  // The API's type is signed but RTP sequence numbers run from 0 to 65535. The cast keeps the
  // bits, so the upper half is reached with negative numbers: -1 starts at 65535 and -32768 at
  // 32768.
  return Checked(_rtp.SetSequenceNumber(static_cast<uint16_t>(sequenceNumber)),
                 "SetInitSequenceNumber() failed to set sequence number");
}

int RtpSettings::SetRTCPStatus(bool enable) {
  TraceEntry("SetRTCPStatus");
  return Checked(_rtp.SetRTCPStatus(enable ? RTCPMethod::kCompound : RTCPMethod::kOff),
                 "SetRTCPStatus() failed to set RTCP status");
}

int RtpSettings::GetRTCPStatus(bool& enabled) const {
  // Any mode other than off counts as enabled, not just the compound one that SetRTCPStatus()
  // chooses.
  enabled = _rtp.RTCP() != RTCPMethod::kOff;
  _trace.StateInfo("GetRTCPStatus() => enabled=%d", enabled);
  return 0;
}

int RtpSettings::SetRTCP_CNAME(const char* cName) {
  TraceEntry("SetRTCP_CNAME");
  // A null name never reaches the module; it becomes -1 and is reported like a name the module
  // refused.
  return Checked(cName ? _rtp.SetCNAME(cName) : -1, "SetRTCP_CNAME() failed to set RTCP CNAME");
}

int RtpSettings::GetRTCP_CNAME(char* cName) const {
  TraceEntry("GetRTCP_CNAME");
  if (!cName || _rtp.CNAME(cName) != 0) {
    return _statistics.Fail(ORV_RTP_RTCP_MODULE_ERROR,
                            "GetRTCP_CNAME() failed to retrieve RTCP CNAME");
  }
  _trace.StateInfo("GetRTCP_CNAME() => cName=%s", cName);
  return 0;
}

int RtpSettings::GetRemoteRTCP_CNAME(char* cName) const {
  TraceEntry("GetRemoteRTCP_CNAME");
  if (!cName) {
    return _statistics.Fail(ORV_INVALID_ARGUMENT,
                            "GetRemoteRTCP_CNAME() invalid CNAME input buffer");
  }
  // Looked up by the present remote SSRC. The error differs from that for a null buffer, so a
  // caller can tell a name not available from a bad argument.
  if (_rtp.RemoteCNAME(_rtp.RemoteSSRC(), cName) != 0) {
    return _statistics.Fail(ORV_REMOTE_CNAME_ERROR,
                            "GetRemoteRTCP_CNAME() failed to retrieve remote RTCP CNAME");
  }
  _trace.StateInfo("GetRemoteRTCP_CNAME() => cName=%s", cName);
  return 0;
}

int RtpSettings::SendApplicationDefinedRTCPPacket(uint8_t subType, uint32_t name, const char* data,
                                                  uint16_t dataLengthInBytes) {
  TraceEntry("SendApplicationDefinedRTCPPacket");
  const auto fail = [&](EngineError error, const char* why) {
    return _statistics.Fail(error, "SendApplicationDefinedRTCPPacket() %s", why);
  };
  if (!_state.sending) return fail(ORV_NOT_SENDING, "not sending");
  if (!data) return fail(ORV_INVALID_ARGUMENT, "invalid data value");
  // RTCP packets are built of 32-bit words, and the data must fill whole ones: 8 bytes pass, 6 are
  // refused. The caller does any padding.
  if (dataLengthInBytes % 4 != 0) return fail(ORV_INVALID_ARGUMENT, "invalid length value");
  // Checked here so that a channel with RTCP off gets its own error instead of a general send
  // failure.
  if (_rtp.RTCP() == RTCPMethod::kOff) return fail(ORV_RTCP_DISABLED, "RTCP is disabled");
  if (_rtp.SetRTCPApplicationSpecificData(subType, name, reinterpret_cast<const uint8_t*>(data),
                                          dataLengthInBytes) != 0) {
    return fail(ORV_SEND_FAILED, "failed to send RTCP packet");
  }
  return 0;
}

int RtpSettings::SetFECStatus(bool enable, int redPayloadType) {
  TraceEntry("SetFECStatus");
  const auto fail = [&](EngineError error, const char* why) {
    return _statistics.Fail(error, "SetFECStatus() %s", why);
  };
  CodecInst red;
  if (AudioCodingModule::Codec("RED", red) != 0) {
    return fail(ORV_SEND_CODEC_ERROR, "RED is not supported");
  }
  // With kDefaultPayloadType the number from the ACM's codec table is kept; another value replaces
  // it.
  if (redPayloadType != kDefaultPayloadType) red.pltype = redPayloadType;
  if (_acm.RegisterSendCodec(red) != 0) {
    return fail(ORV_AUDIO_CODING_MODULE_ERROR, "RED registration in ACM module failed");
  }
  // The ACM and the RTP module must agree on the payload type, so both get red.pltype, and both
  // before the ACM is switched. This happens when disabling too. If a later step fails, the
  // earlier registrations stay.
  if (_rtp.SetSendREDPayloadType(static_cast<int8_t>(red.pltype)) != 0) {
    return fail(ORV_RTP_RTCP_MODULE_ERROR, "RED registration in RTP/RTCP module failed");
  }
  if (_acm.SetFECStatus(enable) != 0) {
    return fail(ORV_AUDIO_CODING_MODULE_ERROR, "failed to set FEC state in the ACM");
  }
  return 0;
}

int RtpSettings::GetFECStatus(bool& enabled, int& redPayloadType) const {
  enabled = _acm.FECStatus();
  // With redundancy off, redPayloadType is left as the caller had it, so it means something only
  // when enabled comes back true.
  if (!enabled) {
    _trace.StateInfo("GetFECStatus() => enabled=0");
    return 0;
  }
  int8_t type = 0;
  if (_rtp.SendREDPayloadType(type) != 0) {
    return _statistics.Fail(ORV_RTP_RTCP_MODULE_ERROR,
                            "GetFECStatus() failed to retrieve RED PT from RTP/RTCP module");
  }
  redPayloadType = type;
  _trace.StateInfo("GetFECStatus() => enabled=1, redPayloadtype=%d", redPayloadType);
  return 0;
}

int RtpSettings::SetRTPKeepaliveStatus(bool enable, uint8_t unknownPayloadType,
                                       int intervalSeconds) {
  TraceEntry("SetRTPKeepaliveStatus");
  if (_state.sending) {
    return _statistics.Fail(ORV_ALREADY_SENDING, "SetRTPKeepaliveStatus() already sending");
  }
  // The module checks the interval too, but only once it has been cut to 16 bits of milliseconds.
  const int seconds = enable ? intervalSeconds : kMinKeepaliveSeconds;
  // The range is tested before the multiplication is cut to 16 bits: 66 seconds would be 66000 ms
  // and wrap to 464. When disabling, the caller's interval is ignored and the minimum stands in,
  // so even 0 will do. A value out of range never reaches the module and is reported like a
  // refusal by it.
  const bool accepted = seconds >= kMinKeepaliveSeconds && seconds <= kMaxKeepaliveSeconds &&
                        _rtp.SetRTPKeepaliveStatus(enable, static_cast<int8_t>(unknownPayloadType),
                                                   static_cast<uint16_t>(seconds * 1000)) == 0;
  return Checked(accepted ? 0 : -1, "SetRTPKeepaliveStatus() failed to set RTP keepalive status");
}

int RtpSettings::GetRTPKeepaliveStatus(bool& enabled, uint8_t& unknownPayloadType,
                                       int& intervalSeconds) const {
  int8_t type = 0;
  uint16_t intervalMs = 0;
  if (_rtp.RTPKeepaliveStatus(&enabled, &type, &intervalMs) != 0) {
    return _statistics.Fail(ORV_RTP_RTCP_MODULE_ERROR,
                            "GetRTPKeepaliveStatus() failed to retrieve RTP keepalive status");
  }
  // Undoes the signed cast made by the setter, so the same number comes back.
  unknownPayloadType = static_cast<uint8_t>(type);
  // Whole seconds only: 60000 ms gives 60, and a remainder would be dropped.
  intervalSeconds = intervalMs / 1000;
  _trace.StateInfo(
      "GetRTPKeepaliveStatus() => enabled=%d, unknownPayloadType=%u, deltaTransmitTimeSeconds=%d",
      enabled, unknownPayloadType, intervalSeconds);
  return 0;
}

int RtpSettings::GetRtpRtcp(RtpRtcp*& rtpRtcpModule) const {
  TraceEntry("GetRtpRtcp");
  // Lends the channel's own module. This class holds just a reference to it, so the caller must
  // not delete it, and changes made through the pointer bypass the checks above.
  rtpRtcpModule = &_rtp;
  return 0;
}

}  // namespace kavrel::engine
