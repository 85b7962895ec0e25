// A channel's RTP and RTCP settings. They live in its modules; this checks and forwards them.
#pragma once

#include <cstdint>

#include "engine/channel/channel_core.h"

namespace kavrel::engine {

class RtpSettings : private ChannelPart {
 public:
  RtpSettings(const ChannelLog& log, const ChannelState& state, AudioCodingModule& acm,
              RtpRtcp& rtp)
      : ChannelPart(log), _state(state), _acm(acm), _rtp(rtp) {}

  int SetLocalSSRC(uint32_t ssrc);
  int GetLocalSSRC(uint32_t& ssrc) const;
  int GetRemoteSSRC(uint32_t& ssrc) const;
  /// Returns their number, at most kMaxRemoteCsrcs.
  int GetRemoteCSRCs(uint32_t* csrcs) const;
  int SetInitTimestamp(uint32_t timestamp);
  int SetInitSequenceNumber(int16_t sequenceNumber);

  int SetRTCPStatus(bool enable);
  int GetRTCPStatus(bool& enabled) const;
  // The buffers have kCnameTextSize characters.
  int SetRTCP_CNAME(const char* cName);
  int GetRTCP_CNAME(char* cName) const;
  int GetRemoteRTCP_CNAME(char* cName) const;
  int SendApplicationDefinedRTCPPacket(uint8_t subType, uint32_t name, const char* data,
                                       uint16_t dataLengthInBytes);

  int SetFECStatus(bool enable, int redPayloadType);
  int GetFECStatus(bool& enabled, int& redPayloadType) const;

  int SetRTPKeepaliveStatus(bool enable, uint8_t unknownPayloadType, int intervalSeconds);
  int GetRTPKeepaliveStatus(bool& enabled, uint8_t& unknownPayloadType, int& intervalSeconds) const;

  int GetRtpRtcp(RtpRtcp*& rtpRtcpModule) const;

 private:
  /// 0 if the module's `result` is, else -1 with ORV_RTP_RTCP_MODULE_ERROR.
  int Checked(int32_t result, const char* message) const;

  const ChannelState& _state;
  AudioCodingModule& _acm;  ///< Makes the redundant payloads.
  RtpRtcp& _rtp;
};

}  // namespace kavrel::engine
