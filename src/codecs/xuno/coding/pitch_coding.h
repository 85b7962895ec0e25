// The four pitch gains and four pitch lags of a frame as five symbols.
#pragma once

#include "codecs/xuno/coding/arithmetic_coder.h"
#include "codecs/xuno/dsp/pitch_filter.h"
#include "codecs/xuno/errors.h"

namespace kavrel::xuno {

inline constexpr int kPitchGainSymbols = 144;

/// The stronger the pitch, the finer the lags: in steps of 2, 1 or 0.5.
inline constexpr int kLagClasses = 3;

/// The size of the alphabet of one of the four lag symbols.
int LagSymbolCount(int lagClass, int position);

struct CodedPitch {
  int gainIndex = 0;
  std::array<int, kPitchSubFrames> lagSymbols{};

  static CodedPitch Quantize(const PitchTrack& pitch);

  PitchTrack Reconstruct() const;
  const PitchGainsQ12& GainsQ12() const;
  int MeanGainQ12() const;
  int LagClass() const;

  void Write(XunoBitstream& stream) const;
  [[nodiscard]] XunoError Read(XunoBitstreamReader& stream);
};

}  // namespace kavrel::xuno
