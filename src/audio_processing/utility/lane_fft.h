// The real FFT of real_fft.h for a single signal of 128 or 256 samples, with the same packing and
// scale, computed four times as fast in SSE2 registers: its complex transform of n/2 points is
// split into four interleaved ones of n/8 points that run side by side in the lanes of Float4, and
// a last radix-4 step that joins them. The results differ from the general transform's only by
// rounding.
#pragma once

#include <span>

namespace kavrel::apm {

/// Forward, in place, for a.size() of 128 or 256.
void LaneRealFftForward(std::span<float> a);

/// Back, in place: n/2 times the signal whose transform `a` holds.
void LaneRealFftInverse(std::span<float> a);

}  // namespace kavrel::apm
