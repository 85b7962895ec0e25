#include "codecs/xuno/bands/lower_band_model.h"

#include "codecs/xuno/coding/trained_tables.h"

namespace kavrel::xuno {
namespace {

/// The format has room for three sets of LPC tables. There is one, and all three numbers mean it.
constexpr std::array<uint16_t, 4> kLpcModelCdf = {0, 15434, 37548, 65535};

}  // namespace

LowerBandFilters LowerBandModel::Filters() const {
  return LowerFiltersFrom(kLowerShapeCode.Reconstruct(shape), kLowerGainCode.Reconstruct(gains));
}

void LowerBandModel::WritePitchAndShape(XunoBitstream& stream) const {
  pitch.Write(stream);
  stream.Write(0, kLpcModelCdf);
  kLowerShapeCode.Write(shape, stream);
}

bool LowerBandModel::WriteGainsAnd(const SpectrumQ7& spectrum, XunoBitstream& stream) const {
  kLowerGainCode.Write(gains, stream);
  return WriteSpectrum(spectrum, Format(), stream);
}

XunoError LowerBandModel::Read(XunoBitstreamReader& stream) {
  if (const XunoError error = pitch.Read(stream)) return error;
  const bool whole = stream.ReadFrom(1, kLpcModelCdf) && kLowerShapeCode.Read(stream, shape) &&
                     kLowerGainCode.Read(stream, gains);
  return whole ? kXunoOk : kXunoDamagedLpc;
}

}  // namespace kavrel::xuno
