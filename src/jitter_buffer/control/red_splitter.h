// Takes a RED payload (RFC 2198) apart.
#pragma once

#include <optional>

#include "jitter_buffer/control/packet.h"

namespace kavrel::tesva {

struct RedBlocks {
  Packet primary;
  std::optional<Packet> redundant;  ///< Of several, the last: the most recent by convention.
};

/// Nothing if the headers or the blocks that they announce do not fit the payload.
[[nodiscard]] std::optional<RedBlocks> SplitRed(const Packet& packet);

}  // namespace kavrel::tesva
