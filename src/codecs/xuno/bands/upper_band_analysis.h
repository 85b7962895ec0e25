// The signal path of the upper band's encoder. Its input is 8 to 16 kHz, mirrored, so 8 to 12 kHz
// is the high half of it.
#pragma once

#include "codecs/xuno/coding/lpc_parameters.h"
#include "codecs/xuno/dsp/fft.h"
#include "codecs/xuno/dsp/filter_bank.h"
#include "codecs/xuno/dsp/lattice.h"

namespace kavrel::xuno {

class UpperBandAnalysis {
 public:
  /// Returns the LAR vectors.
  ParameterValues Analyze(const Frame& frame, Bandwidth bandwidth);

  /// These two are about the frame last analysed, and take filters with quantised polynomials.
  void SetGains(double snrDb, UpperBandFilters& filters) const;
  SpectrumQ7 Whiten(const UpperBandFilters& quantized);

  /// Before the first frame after a time without an upper band.
  void Resume();

 private:
  /// At 16 kHz nothing is split, and this delay keeps the band in step with the lower one.
  static constexpr int kDelay = 2 * kLookahead;

  Bandwidth _bandwidth = Bandwidth::k16kHz;
  std::array<float, kDelay> _heldSamples{};
  XunoSplitState _split;
  XunoMaskingState _masking;
  UpperLars _lastLars = kMeanUpperLars16;
  UpperBandLpc _lpc;
  std::array<FloatHalfBand, 2> _halves{};

  LatticeState<kUpperOrder> _lattice;
  XunoFftWork _fft{};
};

}  // namespace kavrel::xuno
