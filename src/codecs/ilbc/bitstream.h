// The frame format (RFC 3951, 3.8).
#pragma once

#include "codecs/ilbc/frame.h"

namespace kavrel::ilbc {

/// Stages 2 and 3 of the first whole sub-block have only seven bits. They reach this many of the
/// newest plain vectors in each half of the codebook, and all the augmented ones.
inline constexpr int kNarrowSegment = 1;
inline constexpr int kNarrowPlainVectors = 44;

/// Between codebook indices and those seven bits.
void KavrelIlbc_ConvertIndicesForPacking(FrameParameters& parameters);
void KavrelIlbc_ConvertIndicesAfterUnpacking(FrameParameters& parameters);

void KavrelIlbc_WriteFrameBits(const Mode& mode, const FrameParameters& parameters,
                               std::span<uint8_t> frame);

/// Returns the empty-frame bit, with which a sender or a file marks the frame as lost.
bool KavrelIlbc_ReadFrameBits(const Mode& mode, std::span<const uint8_t> frame,
                              FrameParameters& parameters);

}  // namespace kavrel::ilbc
