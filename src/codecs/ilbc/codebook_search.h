// The encoder's choice of vectors and gains for one segment (RFC 3951, 3.6.4 and 3.7).
#pragma once

#include "codecs/ilbc/codebook.h"

namespace kavrel::ilbc {

/// The code that comes nearest to `target`, as heard through the filter 1 / `weighting`. With
/// `narrow`, the later stages keep to the vectors that seven bits can name.
SegmentCode KavrelIlbc_SearchCodebooks(CodebookShape shape, const int16_t* memory,
                                       const Vector& target, const Polynomial& weighting,
                                       bool narrow);

}  // namespace kavrel::ilbc
