// The start state: the strongest stretch of a block's residual, quantised sample by sample. The
// rest of the block is predicted from it, so that no frame depends on the excitation of another
// (RFC 3951, 3.5 and 4.2).
#pragma once

#include "codecs/ilbc/lpc_analysis.h"

namespace kavrel::ilbc {

/// The pair of sub-blocks with the most energy, counted from 1. The middle ones are favoured.
uint8_t KavrelIlbc_ClassifyStart(const Mode& mode, const Block& residual);

/// Whether the state should open that pair and not close it.
bool IsStateFirst(const Mode& mode, const Block& residual, int pairPosition);

/// Fills in the scale and the samples of `parameters`, which holds the position already.
void KavrelIlbc_QuantizeStartState(const Mode& mode, const Block& residual,
                                   const LpcFilters& filters, FrameParameters& parameters);

/// Writes the state to its place in `excitation`.
void KavrelIlbc_RebuildStartState(const Mode& mode, const FrameParameters& parameters,
                                  const Polynomials& polynomials, Block& excitation);

}  // namespace kavrel::ilbc
