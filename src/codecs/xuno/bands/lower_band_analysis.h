// The signal path of the lower band's encoder: from a frame to its parameters, and with the
// quantised parameters on to a whitened spectrum.
#pragma once

#include "codecs/xuno/coding/pitch_coding.h"
#include "codecs/xuno/dsp/fft.h"
#include "codecs/xuno/dsp/filter_bank.h"
#include "codecs/xuno/dsp/lattice.h"
#include "codecs/xuno/dsp/lpc_analysis.h"
#include "codecs/xuno/dsp/pitch_estimator.h"

namespace kavrel::xuno {

class LowerBandAnalysis {
 public:
  struct Parameters {
    CodedPitch pitch;
    LowerBandFilters filters;
  };

  Parameters Analyze(const Frame& frame, double snrDb);

  /// Whitens the frame last analysed.
  SpectrumQ7 Whiten(const CodedPitch& pitch, const LowerBandFilters& quantized);

 private:
  XunoSplitState _split;
  XunoPitchAnalysisState _pitchAnalysis;
  XunoMaskingState _masking;
  SplitFrame _bands{};

  LatticeState<kLowOrder> _lowLattice;
  LatticeState<kHighOrder> _highLattice;
  XunoPitchFilterState _preFilter;
  XunoFftWork _fft{};
};

}  // namespace kavrel::xuno
