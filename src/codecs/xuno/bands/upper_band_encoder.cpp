/*
 * Codes a frame of the upper band as a separate stream and keeps its symbols and spectrum, so that
 * Recode can write it again with another jitter flag or scale. Encode or Skip must be called for
 * each packet, since together they decide whether something is stored.
 */
#include "codecs/xuno/bands/upper_band_encoder.h"

#include "codecs/xuno/bands/size_limit.h"
#include "codecs/xuno/coding/trained_tables.h"
#include "codecs/xuno/rate_control.h"

namespace kavrel::xuno {
namespace {

// Goes to ScaleSpectrum with each upper-band scaling, where the lower band passes 0.
constexpr double kScalingBias = 0.5;

}  // namespace

std::optional<XunoBitstream> UpperBandEncoder::Encode(const Frame& frame, UpperBandHeader header,
                                                      double rateBps, int roomBytes) {
  _model.header = header;
  _model.shape = _model.ShapeCode().Quantize(_analysis.Analyze(frame, header.bandwidth));
  UpperBandFilters filters = _model.Shapes();
  _analysis.SetGains(TargetSnrDb(rateBps, kFrameSamples), filters);

  std::array<ParameterValues, 2> logGains = {LogGainsOf(filters[0]), LogGainsOf(filters[1])};
  const auto quantizeGains = [&] {
    for (int h = 0; h < _model.Halves(); ++h)
      _model.gains[h] = kUpperGainCode.Quantize(logGains[h]);
  };
  quantizeGains();
  // Replaces the computed gains with the quantised ones before whitening, so that the encoder
  // filters with what the decoder will rebuild.
  _model.SetGains(filters);
  _spectrum = _analysis.Whiten(filters);

  XunoBitstream stream;
  // Stays outside the retries, which rewind the stream to this point and rewrite gains and
  // spectrum.
  _model.WriteHeaderAndShape(stream);
  const Fit fit = WriteWithinLimit(
      stream, roomBytes - kTerminationReserve,
      [&] { return _model.WriteGainsAnd(_spectrum, stream); },
      [&](double factor) {
        for (ParameterValues& half : logGains) ScaleLogGains(half, factor);
        quantizeGains();
        ScaleSpectrum(_spectrum, factor, kScalingBias);
      });
  // When the frame does not fit, _model and _spectrum hold a failed attempt, and this flag keeps
  // Recode and StoredHeader from using them.
  _stored = fit == Fit::kFits;
  if (!_stored) return std::nullopt;
  stream.Terminate();
  return stream;
}

void UpperBandEncoder::Skip() {
  _stored = false;
  _analysis.Resume();
}

std::optional<XunoBitstream> UpperBandEncoder::Recode(bool highJitter, double scale,
                                                      bool redundant) const {
  if (!_stored) return std::nullopt;
  UpperBandModel model = _model;
  model.header.highJitter = highJitter;
  if (scale > 0 && scale < 1) {
    for (auto& half : model.gains) half = RequantizeScaled(kUpperGainCode, half, scale);
  } else {
    // A scale out of range means no scaling, and must become 1 before it is multiplied below.
    scale = 1;
  }
  SpectrumQ7 spectrum = _spectrum;
  // The redundant factor applies to the spectrum alone: a scale of 0.8 gives the spectrum 0.4 but
  // the gains 0.8.
  ScaleSpectrum(spectrum, redundant ? scale * kRedundantUpperScale : scale, kScalingBias);

  XunoBitstream stream;
  model.WriteHeaderAndShape(stream);
  if (!model.WriteGainsAnd(spectrum, stream)) return std::nullopt;
  stream.Terminate();
  return stream;
}

}  // namespace kavrel::xuno
