// The unit that moves from packet input through the packet buffer to playout.
#pragma once

#include <cstdint>
#include <span>

namespace kavrel::tesva {

struct Packet {
  uint8_t payloadType = 0;
  uint16_t sequenceNumber = 0;
  uint32_t timestamp = 0;
  bool redundant = false;  ///< The older copy out of a RED packet.
  std::span<const uint8_t> payload;
};

}  // namespace kavrel::tesva
