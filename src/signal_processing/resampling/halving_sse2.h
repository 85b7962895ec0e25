// The 48 to 16 kHz converter in 32-bit SSE2 lanes, for audio that stays within full scale.
#pragma once

#include <cstdint>

#include "signal_processing/resampling/block_converters.h"

namespace kavrel {

/// Does exactly what KavrelSpl_Resample48To16 does, provided that no value inside its filters
/// exceeds full scale and the history of its 3:2 stage fits 16 bits. Otherwise returns false, with
/// the state unchanged and the output undefined.
bool Resample48To16WithinFullScale(const int16_t* in, int16_t* out, ConverterState* state);

}  // namespace kavrel
