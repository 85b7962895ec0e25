// The sending half of an instance: its settings, the two bands, and the packets made of them.
#pragma once

#include "codecs/xuno/bands/lower_band_encoder.h"
#include "codecs/xuno/bands/upper_band_encoder.h"
#include "codecs/xuno/bandwidth_estimator.h"
#include "codecs/xuno/outcome.h"
#include "codecs/xuno/rate_control.h"
#include "signal_processing/resampling/half_band.h"

namespace kavrel::xuno {

class Encoder {
 public:
  /// The rates and the estimator are the instance's. The bandwidth outlives an encoder.
  Encoder(bool adaptive, Bandwidth bandwidth, const SampleRates& rates,
          XunoBandwidthEstimator& estimator);

  /// The three return a packet's length, or -1; Encode returns 0 while it is collecting.
  [[nodiscard]] int Encode(const int16_t* speech, std::span<uint8_t> packet);
  [[nodiscard]] int RedundantPayload(std::span<uint8_t> packet) const;
  [[nodiscard]] int Recode(int bandwidthIndex, int jitterFlag, int rateBps, bool redundant,
                           std::span<uint8_t> packet) const;

  [[nodiscard]] Outcome Control(int rateBps, int packetMs);
  [[nodiscard]] Outcome ControlAdaptation(int rateBps, int packetMs, bool enforcePacketLength);

  /// False if the value had to be brought into range.
  [[nodiscard]] bool SetMaxPayloadBytes(int bytes);
  [[nodiscard]] bool SetMaxRate(int rateBps);

  /// After the instance's encoder rate has changed.
  void OnSampleRateChanged();

  bool IsAdaptive() const { return _adaptive; }
  int FixedRateBps() const { return _fixedRateBps; }
  Bandwidth CodedBandwidth() const { return _bandwidth; }

  /// At the encoder's rate.
  int NextPacketSamples() const;

 private:
  struct UserLimits {
    int packetBytes;
    int bytesPer30Ms;
  };

  /// Everything that exists only at 32 kHz.
  struct UpperBand {
    QmfFilterState splitOdd{};
    QmfFilterState splitEven{};
    Frame input{};
    UpperBandEncoder encoder;
    double rateBps = kMaxBandRateBps;
    int packetLimitBytes = 400;  ///< For both bands together.
  };

  bool IsSuperWideband() const { return _rates.encoder == SampleRate::k32kHz; }
  bool CodesUpperBand() const;
  UserLimits WidestLimits() const;
  [[nodiscard]] std::optional<RateSplit> Split(int rateBps) const;

  void StartBands();
  void SetBandwidth(Bandwidth bandwidth);
  void ApplyLimits();
  void FollowEstimator();

  Block TakeInput(const int16_t* speech);
  [[nodiscard]] std::optional<XunoBitstream> EncodeUpperBand(bool highJitter);
  int MinPacketBytes(int packetBytes);

  const SampleRates& _rates;
  XunoBandwidthEstimator& _estimator;
  const bool _adaptive;
  int _fixedRateBps = kMaxRateBps;
  Bandwidth _bandwidth;
  UserLimits _limits;

  LowerBandEncoder _lower;
  UpperBand _upper;
  XunoRateModel _rateModel;
};

}  // namespace kavrel::xuno
