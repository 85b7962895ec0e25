// The variable-length codes of the H.263 macroblock layer (ITU-T H.263, 5.3 and 5.4). Each reader
// gives nothing when the next bits are no code of its table or run past the end.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/bit_io.h"

namespace kavrel::h263 {

enum MacroblockType {
  kInter = 0,
  kInterQ = 1,   ///< Q: with a change of quantiser.
  kInter4V = 2,  ///< 4V: with four motion vectors.
  kIntra = 3,
  kIntraQ = 4,
  kInter4VQ = 5,
  kStuffing = 6,
};

struct Mcbpc {
  MacroblockType type;
  unsigned codedChromaBlocks;  ///< Two bits.
};

std::optional<Mcbpc> ReadMcbpc(BitReader& reader, bool interPicture);

/// Four bits, which for an intra macroblock tell the coded luminance blocks.
std::optional<unsigned> ReadCbpy(BitReader& reader);

/// One component of a motion vector difference: -32..31 half samples.
std::optional<int8_t> ReadMvd(BitReader& reader);

/// Passes one transform coefficient, and tells whether it was the last of its block.
std::optional<bool> SkipCoefficient(BitReader& reader);

}  // namespace kavrel::h263
