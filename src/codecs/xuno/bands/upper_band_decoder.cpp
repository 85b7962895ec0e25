/*
 * Reads an upper band's symbols and spectrum, and synthesises a frame from them through one
 * lattice filter whose memory runs on from half to half and frame to frame.
 */
#include "codecs/xuno/bands/upper_band_decoder.h"

#include "codecs/xuno/dsp/spectrum_transform.h"

namespace kavrel::xuno {

XunoError ReceivedUpperBand::Read(XunoBitstreamReader& stream) {
  if (const XunoError error = model.Read(stream)) return error;
  return ReadSpectrum(stream, {model.header.bandwidth}, spectrum);
}

Frame UpperBandDecoder::Synthesize(const ReceivedUpperBand& band, bool redundant) {
  std::array<HalfBand, 2> white;
  KavrelXuno_SpectrumToTime(band.spectrum, white[0], white[1], _fft);
  UpperBandFilters filters = band.model.Shapes();
  band.model.SetGains(filters);

  std::array<FloatHalfBand, 2> halves{};
  for (int h = 0; h < band.model.Halves(); ++h) {
    if (redundant) {
      // Dividing by 0.5 doubles the samples; the gains of a redundant copy do not make up for its
      // scaling.
      for (double& sample : white[h]) sample /= kRedundantUpperScale;
    }
    halves[h] = KavrelXuno_LatticeSynthesis(_lattice, white[h], filters[h]);
  }
  if (band.model.header.bandwidth == Bandwidth::k12kHz) {
    // The low half is left empty, as the band lies wholly in the high one.
    return KavrelXuno_CombineBands({}, halves[0], _combine);
  }

  Frame out;
  std::ranges::copy(halves[1], std::ranges::copy(halves[0], out.begin()).out);
  return out;
}

}  // namespace kavrel::xuno
