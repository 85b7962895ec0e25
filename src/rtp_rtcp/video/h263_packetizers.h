// The packetisers of the two payload formats for H.263.
#pragma once

#include "rtp_rtcp/video/video_payload.h"

namespace kavrel {

/// RFC 2190: whole GOBs in mode A, and a GOB too large for a packet in mode B, cut at macroblocks.
PacketizedFrame PacketizeH263(std::span<const uint8_t> frame, size_t room);

/// RFC 2429: whole GOBs where they fit, else any run of bytes.
PacketizedFrame PacketizeH263Plus(std::span<const uint8_t> frame, size_t room);

}  // namespace kavrel
