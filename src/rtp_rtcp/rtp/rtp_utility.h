// Small things that every part of the module needs.
#pragma once

#include <array>
#include <cstdint>

#include "rtp_rtcp/rtp_rtcp_types.h"

namespace kavrel {

inline constexpr int8_t kNoPayloadType = -1;
inline constexpr uint16_t kUdpIpv4OverheadBytes = 28;

using PacketBuffer = std::array<uint8_t, kMaxPacketBytes>;

/// Fills an output argument that the caller may have left null.
template <typename T, typename Value>
void StoreIfWanted(T* output, const Value& value) {
  if (output) *output = value;
}

/// A random number 0..32767 from the module's one generator. Any thread may call.
uint16_t Random15();

}  // namespace kavrel
