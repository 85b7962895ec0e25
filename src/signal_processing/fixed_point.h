// Shifts and signs for fixed-point code, adding to the named overflow behaviour of
// platform/wrapping.h. A Qn value is an integer holding x * 2^n.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/wrapping.h"

namespace kavrel {

/// In both, -2^31 stays -2^31.
constexpr int32_t WrapNegate32(int32_t value) { return WrapSub32(0, value); }
constexpr int32_t WrapAbs32(int32_t value) { return value < 0 ? WrapNegate32(value) : value; }

/// value * 2^shift for a shift of either sign and any size: bits leaving at the top are lost, and a
/// shift to the right rounds down.
constexpr int32_t WrapShiftLeft32(int32_t value, int shift) {
  if (shift < 0) return value >> -std::max(shift, -31);
  return shift < 32 ? WrapTo<int32_t>(static_cast<uint32_t>(value) << shift) : 0;
}

/// value / 2^shift, halves rounded up. The value must leave room for the half that is added.
template <typename Integer>
constexpr Integer RoundingShiftRight(Integer value, int shift) {
  return (value + ((Integer{1} << shift) >> 1)) >> shift;
}

}  // namespace kavrel
