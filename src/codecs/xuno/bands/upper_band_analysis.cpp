/*
 * Turns a frame of the band above 8 kHz into LAR vectors, then filter gains, then a whitened
 * spectrum. Analyze keeps the bandwidth, the LPC result and the signal halves that SetGains and
 * Whiten read, so it must run first.
 */
#include "codecs/xuno/bands/upper_band_analysis.h"

#include "codecs/xuno/dsp/filters.h"
#include "codecs/xuno/dsp/spectrum_transform.h"

namespace kavrel::xuno {

ParameterValues UpperBandAnalysis::Analyze(const Frame& frame, Bandwidth bandwidth) {
  _bandwidth = bandwidth;
  const auto delayed = JoinHistory(_heldSamples, frame);
  ParameterValues lars{};
  const auto vector = [&](size_t i) { return std::span(lars).subspan(i * kUpperOrder); };

  if (bandwidth == Bandwidth::k12kHz) {
    const SplitFrame bands = KavrelXuno_SplitBands(frame, _split);
    _halves[0] = bands.high;
    _lpc = KavrelXuno_UpperBandLpc(bands.highLookahead, _masking, bandwidth);
    for (size_t i = 0; i < 2; ++i) PolynomialToLars(_lpc.polynomials[i], vector(i));
    return lars;
  }

  // Here the halves follow each other in time, while at 12 kHz the first half is a frequency band.
  std::copy_n(delayed.begin(), kHalfBandSamples, _halves[0].begin());
  std::copy_n(delayed.begin() + kHalfBandSamples, kHalfBandSamples, _halves[1].begin());
  std::array<double, kFrameSamples> ahead;
  // Starts kLookahead samples later than the halves do, so the LPC analysis sees that far beyond
  // the signal being coded.
  std::copy_n(delayed.begin() + kLookahead, kFrameSamples, ahead.begin());
  _lpc = KavrelXuno_UpperBandLpc(ahead, _masking, bandwidth);

  // The previous frame's last vector is sent again, so that no packet depends on another.
  std::ranges::copy(_lastLars, lars.begin());
  // Vector 0 is the old one, so the three new ones go to vectors 1 to 3, and vector 3 becomes the
  // next frame's vector 0.
  for (size_t i = 0; i < 3; ++i) PolynomialToLars(_lpc.polynomials[i], vector(i + 1));
  std::copy_n(vector(3).begin(), kUpperOrder, _lastLars.begin());
  return lars;
}

void UpperBandAnalysis::SetGains(double snrDb, UpperBandFilters& filters) const {
  for (int h = 0; h < UpperHalves(_bandwidth); ++h) {
    KavrelXuno_UpperBandLpcGains(snrDb, _lpc.halves[h], filters[h]);
  }
}

SpectrumQ7 UpperBandAnalysis::Whiten(const UpperBandFilters& quantized) {
  // A half that the loop does not reach stays zero and is still transformed with the other.
  std::array<HalfBand, 2> white{};
  for (int h = 0; h < UpperHalves(_bandwidth); ++h) {
    white[h] = KavrelXuno_LatticeAnalysis(_lattice, _halves[h], quantized[h]);
  }
  return KavrelXuno_TimeToSpectrum(white[0], white[1], _fft);
}

void UpperBandAnalysis::Resume() {
  _heldSamples = {};
  // The next 16 kHz frame then opens with the mean vector instead of one from before the gap.
  _lastLars = kMeanUpperLars16;
}

}  // namespace kavrel::xuno
