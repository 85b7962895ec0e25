// The real FFT of real_fft.h for a single signal of 128 or 256 samples, with the same packing,
// scale and rounding, in SSE2 registers: within each stage, four butterflies that differ only in
// their points run side by side, one to a lane, as do four pairs of mirrored bins.
#pragma once

#include <span>

namespace kavrel::apm {

/// Forward, in place, for a.size() of 128 or 256.
void LaneRealFftForward(std::span<float> a);

/// Back, in place: n/2 times the signal whose transform `a` holds.
void LaneRealFftInverse(std::span<float> a);

}  // namespace kavrel::apm
