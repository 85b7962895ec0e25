// The 48 to 16 and 16 to 48 kHz converters in 32-bit SSE2 lanes, for audio that stays within full
// scale.
#pragma once

#include <cstdint>

#include "signal_processing/resampling/block_converters.h"

namespace kavrel {

/// Do exactly what KavrelSpl_Resample48To16 and KavrelSpl_Resample16To48 do, provided that no value
/// inside their filters exceeds full scale and the values that their fractional stage sees fit 16
/// bits. Otherwise return false, with the state unchanged and the output undefined.
bool Resample48To16WithinFullScale(const int16_t* in, int16_t* out, ConverterState* state);
bool Resample16To48WithinFullScale(const int16_t* in, int16_t* out, ConverterState* state);

}  // namespace kavrel
