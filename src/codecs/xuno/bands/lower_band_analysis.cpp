/*
 * Runs the encoder's lower-band signal path in two steps, between which the caller quantises the
 * filters. Analyze leaves the split signal in _bands, and Whiten filters that same signal, so a
 * frame needs one Analyze and then one Whiten to keep the filter memories in step with the signal.
 */
#include "codecs/xuno/bands/lower_band_analysis.h"

#include "codecs/xuno/dsp/spectrum_transform.h"

namespace kavrel::xuno {

LowerBandAnalysis::Parameters LowerBandAnalysis::Analyze(const Frame& frame, double snrDb) {
  _bands = KavrelXuno_SplitBands(frame, _split);
  const PitchEstimate estimate = KavrelXuno_EstimatePitch(_bands.lowLookahead, _pitchAnalysis);
  // Quantised before the LPC analysis, which is thus given the gains that are coded and not the
  // raw estimate.
  const CodedPitch pitch = CodedPitch::Quantize(estimate.pitch);
  return {pitch, KavrelXuno_LowerBandLpc(estimate.filtered, _bands.highLookahead, _masking, snrDb,
                                         pitch.GainsQ12())};
}

SpectrumQ7 LowerBandAnalysis::Whiten(const CodedPitch& pitch, const LowerBandFilters& quantized) {
  const HalfBand low = KavrelXuno_LatticeAnalysis(_lowLattice, _bands.low, quantized.low);
  const HalfBand high = KavrelXuno_LatticeAnalysis(_highLattice, _bands.high, quantized.high);
  return KavrelXuno_TimeToSpectrum(KavrelXuno_PitchPreFilter(low, _preFilter, pitch.Reconstruct()),
                                   high, _fft);
}

}  // namespace kavrel::xuno
