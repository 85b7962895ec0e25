// Decodes the band below 8 kHz. Reading is apart from synthesis, so that a packet which turns out
// to be damaged leaves no trace in the filters.
#pragma once

#include "codecs/xuno/bands/lower_band_model.h"
#include "codecs/xuno/coding/headers.h"
#include "codecs/xuno/dsp/fft.h"
#include "codecs/xuno/dsp/filter_bank.h"
#include "codecs/xuno/dsp/lattice.h"

namespace kavrel::xuno {

struct ReceivedLowerBand {
  struct ReceivedFrame {
    LowerBandModel model;
    Spectrum spectrum;
  };

  LowerBandHeader header;
  std::array<ReceivedFrame, 2> frames;

  [[nodiscard]] XunoError Read(XunoBitstreamReader& stream);
};

class LowerBandDecoder {
 public:
  Frame Synthesize(const ReceivedLowerBand::ReceivedFrame& frame, bool redundant);

 private:
  XunoPitchFilterState _postFilter;
  LatticeState<kLowOrder> _lowLattice;
  LatticeState<kHighOrder> _highLattice;
  XunoCombineState _combine;
  XunoFftWork _fft{};
};

}  // namespace kavrel::xuno
