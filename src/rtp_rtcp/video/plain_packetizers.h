// The packetisers of the video formats that have no payload header.
#pragma once

#include "rtp_rtcp/video/video_payload.h"

namespace kavrel {

/// The start code and the byte that tells the frame type: receivers refuse anything shorter.
inline constexpr size_t kMinMpeg4PayloadBytes = 6;

/// Consecutive slices.
PacketizedFrame PacketizeGeneric(std::span<const uint8_t> frame, size_t room);

/// Every packet begins at a start code or a resynchronisation marker (RFC 3016, 3.2).
PacketizedFrame PacketizeMpeg4(std::span<const uint8_t> frame, size_t room);

}  // namespace kavrel
