// The symbols that precede a lower-band spectrum.
#pragma once

#include "codecs/xuno/coding/lpc_parameters.h"
#include "codecs/xuno/coding/pitch_coding.h"
#include "codecs/xuno/coding/spectrum_coding.h"

namespace kavrel::xuno {

/// A redundant copy has its gains and spectrum scaled by this: the same level with more noise.
inline constexpr double kRedundantLowerScale = 0.4;

struct LowerBandModel {
  CodedPitch pitch;
  TransformCode::Symbols shape{};
  TransformCode::Symbols gains{};

  LowerBandFilters Filters() const;
  SpectrumFormat Format() const { return {Bandwidth::k8kHz, pitch.MeanGainQ12()}; }

  /// The part that does not change when a frame is scaled.
  void WritePitchAndShape(XunoBitstream& stream) const;

  /// False if the stream is full.
  [[nodiscard]] bool WriteGainsAnd(const SpectrumQ7& spectrum, XunoBitstream& stream) const;

  [[nodiscard]] XunoError Read(XunoBitstreamReader& stream);
};

}  // namespace kavrel::xuno
