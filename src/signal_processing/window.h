// Analysis windows.
#pragma once

#include <cstdint>

namespace kavrel {

/// Writes the rising half of a Hann window in Q14. Returns the distance between two of its samples
/// in the window table, in Q22; 0 for a length of 0 or less.
int32_t KavrelSpl_HannWindow(int16_t* out, int length);

}  // namespace kavrel
