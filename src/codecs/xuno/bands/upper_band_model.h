// The symbols that precede an upper-band spectrum.
#pragma once

#include "codecs/xuno/coding/headers.h"
#include "codecs/xuno/coding/lpc_parameters.h"
#include "codecs/xuno/coding/spectrum_coding.h"

namespace kavrel::xuno {

/// A redundant copy has its spectrum alone scaled by this, and the decoder undoes it.
inline constexpr double kRedundantUpperScale = 0.5;

struct UpperBandModel {
  UpperBandHeader header;
  TransformCode::Symbols shape{};
  std::array<TransformCode::Symbols, 2> gains{};

  int Halves() const { return UpperHalves(header.bandwidth); }
  const TransformCode& ShapeCode() const;

  /// The polynomials alone.
  UpperBandFilters Shapes() const;
  void SetGains(UpperBandFilters& filters) const;

  /// The part that does not change when a frame is scaled.
  void WriteHeaderAndShape(XunoBitstream& stream) const;

  /// False if the stream is full.
  [[nodiscard]] bool WriteGainsAnd(const SpectrumQ7& spectrum, XunoBitstream& stream) const;

  [[nodiscard]] XunoError Read(XunoBitstreamReader& stream);
};

}  // namespace kavrel::xuno
