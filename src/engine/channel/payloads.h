// Codec records in the terms of the RTP/RTCP module. Their names must be terminated.
#pragma once

#include <algorithm>
#include <cstdint>

#include "orvane/types.h"
#include "rtp_rtcp/rtp_rtcp.h"

namespace kavrel::engine {

inline constexpr int kMaxPayloadType = 127;

/// An adaptive codec's rate is -1 in its record, and 0 to the RTP/RTCP module.
inline uint32_t PayloadRate(const CodecInst& codec) { return std::max(codec.rate, 0); }

inline bool RegisterSendPayload(RtpRtcp& rtp, const CodecInst& codec) {
  return rtp.RegisterSendPayload(codec.plname, static_cast<int8_t>(codec.pltype), codec.plfreq,
                                 static_cast<uint8_t>(codec.channels), PayloadRate(codec)) == 0;
}

inline bool RegisterReceivePayload(RtpRtcp& rtp, const CodecInst& codec) {
  return rtp.RegisterReceivePayload(codec.plname, static_cast<int8_t>(codec.pltype), codec.plfreq,
                                    static_cast<uint8_t>(codec.channels), PayloadRate(codec)) == 0;
}

/// The type under which the codec is received, or -1.
inline int8_t ReceivePayloadType(RtpRtcp& rtp, const CodecInst& codec) {
  int8_t type = -1;
  // A failure leaves the type at -1.
  static_cast<void>(rtp.ReceivePayloadType(
      codec.plname, codec.plfreq, static_cast<uint8_t>(codec.channels), &type, PayloadRate(codec)));
  return type;
}

}  // namespace kavrel::engine
