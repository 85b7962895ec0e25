#include "rtp_rtcp/fec/packet_masks.h"

#include <algorithm>

namespace kavrel {
namespace {

std::vector<PacketMask> EqualMasks(size_t mediaPackets, size_t fecPackets) {
  // In the smallest frames, overlapping masks survive more double losses than plain copies do.
  if (mediaPackets == 2 && fecPackets == 2) return {MaskBit(0) | MaskBit(1), MaskBit(0)};
  if (mediaPackets == 3 && fecPackets == 3) {
    return {MaskBit(0) | MaskBit(1), MaskBit(0) | MaskBit(2), MaskBit(1) | MaskBit(2)};
  }
  // Interleaving repairs any burst as long as the number of FEC packets.
  std::vector<PacketMask> masks(fecPackets);
  for (size_t i = 0; i < mediaPackets; ++i) masks[i % fecPackets] |= MaskBit(i);
  return masks;
}

}  // namespace

std::vector<PacketMask> GeneratePacketMasks(size_t mediaPackets, size_t fecPackets,
                                            size_t importantPackets, bool unequalProtection) {
  if (!unequalProtection || importantPackets == 0 || (importantPackets == 1 && fecPackets == 1)) {
    return EqualMasks(mediaPackets, fecPackets);
  }
  std::vector<PacketMask> masks =
      EqualMasks(importantPackets, std::min(fecPackets, importantPackets));
  if (fecPackets > importantPackets) {
    const std::vector<PacketMask> rest = EqualMasks(mediaPackets, fecPackets - importantPackets);
    masks.insert(masks.end(), rest.begin(), rest.end());
  }
  return masks;
}

}  // namespace kavrel
