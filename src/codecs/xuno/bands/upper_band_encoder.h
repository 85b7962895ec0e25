// Codes 30 ms of the band above 8 kHz, up to 12 or 16 kHz, as a stream of its own.
#pragma once

#include <optional>

#include "codecs/xuno/bands/upper_band_analysis.h"
#include "codecs/xuno/bands/upper_band_model.h"

namespace kavrel::xuno {

class UpperBandEncoder {
 public:
  /// Nothing if the stream cannot be kept within `roomBytes`.
  [[nodiscard]] std::optional<XunoBitstream> Encode(const Frame& frame, UpperBandHeader header,
                                                    double rateBps, int roomBytes);

  /// For a packet without an upper band.
  void Skip();

  /// Of the last packet's upper band, or null if it has none.
  const UpperBandHeader* StoredHeader() const { return _stored ? &_model.header : nullptr; }

  /// The last packet's upper band again, scaled if 0 < scale < 1.
  [[nodiscard]] std::optional<XunoBitstream> Recode(bool highJitter, double scale,
                                                    bool redundant) const;

 private:
  UpperBandAnalysis _analysis;
  UpperBandModel _model;
  SpectrumQ7 _spectrum;
  bool _stored = false;
};

}  // namespace kavrel::xuno
