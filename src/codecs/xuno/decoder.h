// The receiving half of an instance: checks a packet and turns its bands into samples.
#pragma once

#include "codecs/xuno/bands/lower_band_decoder.h"
#include "codecs/xuno/bands/upper_band_decoder.h"
#include "codecs/xuno/bandwidth_estimator.h"
#include "codecs/xuno/outcome.h"
#include "codecs/xuno/packet.h"
#include "signal_processing/resampling/half_band.h"

namespace kavrel::xuno {

class Decoder {
 public:
  /// The rates and the estimator are the instance's.
  Decoder(const SampleRates& rates, XunoBandwidthEstimator& estimator)
      : _rates(rates), _estimator(estimator) {}

  /// The result is the number of samples. A packet that fails leaves the filters as they were.
  [[nodiscard]] Outcome Decode(std::span<const uint8_t> packet, bool redundant, int16_t* speech);

  /// When the decoder's rate goes up to 32 kHz.
  void RestartUpperBand() { _upper = {}; }

 private:
  struct UpperBand {
    UpperBandDecoder decoder;
    QmfFilterState mergeSum{};
    QmfFilterState mergeDifference{};
  };

  /// Leaves `out` silent if the packet has no sound upper band.
  [[nodiscard]] XunoError DecodeUpperBand(const ReceivedChunks& chunks,
                                          const LowerBandHeader& lowerHeader, bool redundant,
                                          Frame& out);
  void Merge(const Frame& lower, const Frame& upper, int16_t* speech);

  const SampleRates& _rates;
  XunoBandwidthEstimator& _estimator;
  LowerBandDecoder _lower;
  UpperBand _upper;
  int _mutedFramesLeft = 0;
};

}  // namespace kavrel::xuno
