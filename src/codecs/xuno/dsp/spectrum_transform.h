// Two real signals to one complex spectrum and back, with a single FFT. Bin k of the first signal,
// and bin 239 - k of the second, lie at (k + 0.5) / 240 cycles per sample.
#pragma once

#include "codecs/xuno/dsp/fft.h"
#include "codecs/xuno/frame.h"

namespace kavrel::xuno {

/// Values saturate here, which leaves room in 16 bits for dither and rounding.
inline constexpr int kMaxSpectrumQ7 = 32512;

SpectrumQ7 KavrelXuno_TimeToSpectrum(const HalfBand& first, const HalfBand& second,
                                     XunoFftWork& work);

void KavrelXuno_SpectrumToTime(const Spectrum& spectrum, HalfBand& first, HalfBand& second,
                               XunoFftWork& work);

}  // namespace kavrel::xuno
