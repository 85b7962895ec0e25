// In-place fixed-point radix-2 FFT of 2^order complex values stored as re0, im0, re1, im1, ...
// Both directions take their input in bit-reversed order. Mode 0 truncates in every stage; any
// other mode keeps 14 more bits inside a butterfly and rounds.
#pragma once

#include <cstdint>

namespace kavrel {

inline constexpr int kMaxFftOrder = 10;

/// Exchanges every complex value with the one at the bit-reversed index.
void KavrelSpl_ComplexBitReverse(int16_t* data, int order);

/// The transform divided by 2^order. Returns 0, or -1 for an order outside 0..kMaxFftOrder.
[[nodiscard]] int KavrelSpl_ComplexFft(int16_t* data, int order, int mode);

/// The inverse transform, scaled down only in the stages that could overflow. Returns the total
/// right shift (the true inverse is the result times 2^(shift - order)), or -1 for a bad order.
[[nodiscard]] int KavrelSpl_ComplexIfft(int16_t* data, int order, int mode);

}  // namespace kavrel
