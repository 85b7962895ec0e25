// Decodes the band above 8 kHz.
#pragma once

#include "codecs/xuno/bands/upper_band_model.h"
#include "codecs/xuno/dsp/fft.h"
#include "codecs/xuno/dsp/filter_bank.h"
#include "codecs/xuno/dsp/lattice.h"

namespace kavrel::xuno {

// The model is read first, because its header's bandwidth sets the format of the spectrum.
struct ReceivedUpperBand {
  UpperBandModel model;
  Spectrum spectrum;

  [[nodiscard]] XunoError Read(XunoBitstreamReader& stream);
};

// Holds filter memories between frames, so one decoder serves one signal, in order.
class UpperBandDecoder {
 public:
  Frame Synthesize(const ReceivedUpperBand& band, bool redundant);

 private:
  LatticeState<kUpperOrder> _lattice;
  XunoCombineState _combine;
  XunoFftWork _fft{};
};

}  // namespace kavrel::xuno
