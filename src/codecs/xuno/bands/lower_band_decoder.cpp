/*
 * Reads the frames of a lower-band packet into symbols and spectra, then turns one frame at a time
 * into samples by undoing the encoder's steps: transform, pitch filter on the low half, lattice
 * filters on both halves, joining of the halves. Synthesize moves filter memories on, so frames
 * must reach it in the order of the signal.
 */
#include "codecs/xuno/bands/lower_band_decoder.h"

#include "codecs/xuno/dsp/spectrum_transform.h"

namespace kavrel::xuno {
namespace {

void Scale(HalfBand& signal, double factor) {
  for (double& sample : signal) sample *= factor;
}

}  // namespace

XunoError ReceivedLowerBand::Read(XunoBitstreamReader& stream) {
  if (const XunoError error = header.Read(stream)) return error;
  // Reads as many frames as the header announced; an error in either one fails the whole packet.
  for (ReceivedFrame& frame : std::span(frames).first(header.Frames())) {
    if (const XunoError error = frame.model.Read(stream)) return error;
    if (const XunoError error = ReadSpectrum(stream, frame.model.Format(), frame.spectrum)) {
      return error;
    }
  }
  return kXunoOk;
}

Frame LowerBandDecoder::Synthesize(const ReceivedLowerBand::ReceivedFrame& frame, bool redundant) {
  HalfBand low;
  HalfBand high;
  KavrelXuno_SpectrumToTime(frame.spectrum, low, high, _fft);

  // The post-filter's memory is shared with normal frames, so it must run at their scale.
  const double scale = redundant ? kRedundantLowerScale : 1;
  const CodedPitch& pitch = frame.model.pitch;
  // For a redundant frame this multiplies by 2.5, and the second scaling brings the 0.4 back. The
  // high half needs neither, as it does not pass the post-filter.
  Scale(low, 1 / scale);
  low = KavrelXuno_PitchPostFilter(low, _postFilter, pitch.Reconstruct());

  // Takes back the power that the post-filter's enhancement added.
  Scale(low, scale * (1 - 0.45 * pitch.MeanGainQ12() / 4096));

  const LowerBandFilters filters = frame.model.Filters();
  return KavrelXuno_CombineBands(KavrelXuno_LatticeSynthesis(_lowLattice, low, filters.low),
                                 KavrelXuno_LatticeSynthesis(_highLattice, high, filters.high),
                                 _combine);
}

}  // namespace kavrel::xuno
