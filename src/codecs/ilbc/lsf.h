// Line spectral frequencies, the form in which prediction filters are quantised and interpolated
// (RFC 3951, 3.2.3 to 3.2.7).
#pragma once

#include <optional>

#include "codecs/ilbc/frame.h"

namespace kavrel::ilbc {

using Lsf = std::array<int16_t, kOrder>;  ///< Ascending, in Q13 radians.
using LsfSets = std::array<Lsf, kMaxLsfSets>;

/// Stands for the frame before the first.
inline constexpr Lsf kMeanLsf = {2308, 3652, 5434, 7885, 10255, 12559, 15160, 17513, 20328, 22752};

LsfIndices QuantizeLsf(const Lsf& lsf);
Lsf KavrelIlbc_DequantizeLsf(const LsfIndices& indices);

/// Moves neighbours apart that are out of order or closer than 50 Hz, as they can be where two
/// splits meet. Returns whether it changed anything.
bool KavrelIlbc_KeepLsfStable(Lsf& lsf);

Polynomial LsfToPolynomial(const Lsf& lsf);

/// Nothing if the polynomial is not that of a stable filter.
[[nodiscard]] std::optional<Lsf> PolynomialToLsf(const Polynomial& polynomial);

/// One polynomial for each sub-block. `previous` is the last set of the frame before, and becomes
/// the last set of this one.
Polynomials InterpolateLsf(const Mode& mode, const LsfSets& sets, Lsf& previous);

/// The same from a frame's indices: the filters that encoder and decoder have in common.
Polynomials KavrelIlbc_InterpolateLsfForDecoding(const Mode& mode,
                                                 const FrameParameters& parameters, Lsf& previous);

}  // namespace kavrel::ilbc
