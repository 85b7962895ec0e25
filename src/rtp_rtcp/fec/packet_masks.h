// Which of a frame's media packets each FEC packet protects.
#pragma once

#include <cstddef>
#include <vector>

#include "rtp_rtcp/fec/fec_format.h"

namespace kavrel {

/// One mask for each of 1..mediaPackets FEC packets, none of them empty. Equal protection covers
/// every packet. Unequal protection spends up to one FEC packet on each of the first
/// `importantPackets`, and only the rest on the whole frame.
std::vector<PacketMask> GeneratePacketMasks(size_t mediaPackets, size_t fecPackets,
                                            size_t importantPackets, bool unequalProtection);

}  // namespace kavrel
