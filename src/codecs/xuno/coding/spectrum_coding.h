// Quantises a whitened spectrum with a step of 1 and subtractive dither, and codes it against its
// envelope. The dither is seeded from the coder's state, which the reader shares.
#pragma once

#include "codecs/xuno/coding/spectrum_envelope.h"
#include "codecs/xuno/errors.h"
#include "codecs/xuno/frame.h"

namespace kavrel::xuno {

struct SpectrumFormat {
  Bandwidth band = Bandwidth::k8kHz;  ///< k8kHz is the lower band.
  int meanPitchGainQ12 = 0;           ///< Of the lower band: voiced frames get less dither.
};

using SpectrumValues = std::array<int16_t, 2 * kHalfBandSamples>;

struct QuantizedSpectrum {
  SpectrumValues valuesQ7{};  ///< In coding order; a 12 kHz band has half as many.
  BinPowers powers{};
};

QuantizedSpectrum QuantizeSpectrum(const SpectrumQ7& spectrum, SpectrumFormat format,
                                   uint32_t ditherSeed);

/// False if the stream is full.
[[nodiscard]] bool WriteSpectrum(const SpectrumQ7& spectrum, SpectrumFormat format,
                                 XunoBitstream& stream);

[[nodiscard]] XunoError ReadSpectrum(XunoBitstreamReader& stream, SpectrumFormat format,
                                     Spectrum& spectrum);

/// Multiplies by a factor of at most 1, adds `bias` and truncates toward zero.
void ScaleSpectrum(SpectrumQ7& spectrum, double factor, double bias);

}  // namespace kavrel::xuno
