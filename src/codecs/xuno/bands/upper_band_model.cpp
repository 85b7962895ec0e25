/*
 * Maps an upper band's symbols to filters and to the stream, in the order header, shape, gains,
 * spectrum. The header's bandwidth selects the shape code and the number of halves, so it must be
 * set before the other members are used.
 */
#include "codecs/xuno/bands/upper_band_model.h"

#include "codecs/xuno/coding/trained_tables.h"

namespace kavrel::xuno {

const TransformCode& UpperBandModel::ShapeCode() const {
  return header.bandwidth == Bandwidth::k16kHz ? kUpperShapeCode16 : kUpperShapeCode12;
}

UpperBandFilters UpperBandModel::Shapes() const {
  return UpperFiltersFrom(ShapeCode().Reconstruct(shape), header.bandwidth);
}

// Fills in the gains of the halves in use and leaves any other half as the caller passed it.
void UpperBandModel::SetGains(UpperBandFilters& filters) const {
  for (int h = 0; h < Halves(); ++h) SetLogGains(kUpperGainCode.Reconstruct(gains[h]), filters[h]);
}

void UpperBandModel::WriteHeaderAndShape(XunoBitstream& stream) const {
  header.Write(stream);
  ShapeCode().Write(shape, stream);
}

bool UpperBandModel::WriteGainsAnd(const SpectrumQ7& spectrum, XunoBitstream& stream) const {
  for (int h = 0; h < Halves(); ++h) kUpperGainCode.Write(gains[h], stream);
  return WriteSpectrum(spectrum, {header.bandwidth}, stream);
}

XunoError UpperBandModel::Read(XunoBitstreamReader& stream) {
  if (const XunoError error = header.Read(stream)) return error;
  bool whole = ShapeCode().Read(stream, shape);
  // The first failure ends the reading, so no gains are read after a damaged shape.
  for (int h = 0; whole && h < Halves(); ++h) whole = kUpperGainCode.Read(stream, gains[h]);
  return whole ? kXunoOk : kXunoDamagedLpc;
}

}  // namespace kavrel::xuno
