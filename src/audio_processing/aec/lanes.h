// Moving values between the lanes of Float4 values.
#pragma once

#include "audio_processing/utility/float4.h"

namespace kavrel::aec {

/// Turns four columns into four rows: rows[k] holds lane k of a, b, c and d, in this order.
inline void Transpose(apm::Float4 a, apm::Float4 b, apm::Float4 c, apm::Float4 d,
                      apm::Float4* rows) {
  const auto ab01 = __builtin_shufflevector(a.lanes, b.lanes, 0, 4, 1, 5);
  const auto ab23 = __builtin_shufflevector(a.lanes, b.lanes, 2, 6, 3, 7);
  const auto cd01 = __builtin_shufflevector(c.lanes, d.lanes, 0, 4, 1, 5);
  const auto cd23 = __builtin_shufflevector(c.lanes, d.lanes, 2, 6, 3, 7);
  rows[0] = {__builtin_shufflevector(ab01, cd01, 0, 1, 4, 5)};
  rows[1] = {__builtin_shufflevector(ab01, cd01, 2, 3, 6, 7)};
  rows[2] = {__builtin_shufflevector(ab23, cd23, 0, 1, 4, 5)};
  rows[3] = {__builtin_shufflevector(ab23, cd23, 2, 3, 6, 7)};
}

/// The sums of the lanes of a, b, c and d, each rounded as Float4::Sum() rounds it.
inline apm::Float4 SumOfEach(apm::Float4 a, apm::Float4 b, apm::Float4 c, apm::Float4 d) {
  apm::Float4 lanes[4];
  Transpose(a, b, c, d, lanes);
  return (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
}

}  // namespace kavrel::aec
