// How a block's excitation grows outward from its start state (RFC 3951, 3.6.1 and 4.3): first the
// rest of the start pair, then the later sub-blocks, then the earlier ones in reversed time.
#pragma once

#include "codecs/ilbc/lpc_analysis.h"

namespace kavrel::ilbc {

/// Fills in everything of `parameters` but the line spectral frequencies.
void EncodeResidual(const Mode& mode, const Block& residual, const LpcFilters& filters,
                    FrameParameters& parameters);

/// Whether the start pair exists and every index lies in its codebook. The fields are wide enough
/// for a damaged or hostile frame to break either.
bool IsDecodable(const Mode& mode, const FrameParameters& parameters);

/// The frame must be decodable.
Block KavrelIlbc_DecodeResidual(const Mode& mode, const FrameParameters& parameters,
                                const Polynomials& polynomials);

}  // namespace kavrel::ilbc
