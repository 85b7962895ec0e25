// The half-band low-pass with its four branches in the four 32-bit lanes of an SSE2 register.
#pragma once

#include <cstdint>

#include "signal_processing/resampling/converter_stages.h"

namespace kavrel {

/// Does exactly what KavrelSpl_LowpassBy2Int16ToInt32 does, provided that no value inside the
/// filter exceeds full scale, as only audio close to clipping makes it. Otherwise returns false,
/// with the state unchanged and the output undefined.
bool LowpassWithinFullScale(const int16_t* in, int length, int32_t* out, BranchState* state);

/// The same with 16-bit outputs, which hold them exactly while it returns true.
bool LowpassWithinFullScale(const int16_t* in, int length, int16_t* out, BranchState* state);

}  // namespace kavrel
