// A channel's RTP and RTCP settings. They live in its modules; this checks and forwards them.
#pragma once

#include <cstdint>

#include "engine/channel/channel_core.h"

namespace kavrel::engine {

class RtpSettings : private ChannelPart {
 public:
  RtpSettings(const ChannelLog& log, const ChannelState& state, AudioCodingModule& acm,
              RtpRtcp& rtp);

  [[nodiscard]] int SetLocalSSRC(uint32_t ssrc);
  [[nodiscard]] int GetLocalSSRC(uint32_t& ssrc) const;
  [[nodiscard]] int GetRemoteSSRC(uint32_t& ssrc) const;
  /// Returns their number, at most kMaxRemoteCsrcs.
  [[nodiscard]] int GetRemoteCSRCs(uint32_t* csrcs) const;
  [[nodiscard]] int SetInitTimestamp(uint32_t timestamp);
  [[nodiscard]] int SetInitSequenceNumber(int16_t sequenceNumber);

  [[nodiscard]] int SetRTCPStatus(bool enable);
  [[nodiscard]] int GetRTCPStatus(bool& enabled) const;
  // The buffers have kCnameTextSize characters.
  [[nodiscard]] int SetRTCP_CNAME(const char* cName);
  [[nodiscard]] int GetRTCP_CNAME(char* cName) const;
  [[nodiscard]] int GetRemoteRTCP_CNAME(char* cName) const;
  [[nodiscard]] int SendApplicationDefinedRTCPPacket(uint8_t subType, uint32_t name,
                                                     const char* data, uint16_t dataLengthInBytes);

  [[nodiscard]] int SetFECStatus(bool enable, int redPayloadType);
  [[nodiscard]] int GetFECStatus(bool& enabled, int& redPayloadType) const;

  [[nodiscard]] int SetRTPKeepaliveStatus(bool enable, uint8_t unknownPayloadType,
                                          int intervalSeconds);
  [[nodiscard]] int GetRTPKeepaliveStatus(bool& enabled, uint8_t& unknownPayloadType,
                                          int& intervalSeconds) const;

  [[nodiscard]] int GetRtpRtcp(RtpRtcp*& rtpRtcpModule) const;

 private:
  /// 0 if the module's `result` is, else -1 with ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] int Checked(int32_t result, const char* message) const;

  const ChannelState& _state;
  AudioCodingModule& _acm;  ///< Makes the redundant payloads.
  RtpRtcp& _rtp;
};

}  // namespace kavrel::engine
