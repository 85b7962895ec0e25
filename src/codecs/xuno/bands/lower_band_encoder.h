// Collects 10 ms blocks of the band below 8 kHz and codes one or two frames of them as a stream.
#pragma once

#include <optional>

#include "codecs/xuno/bands/lower_band_analysis.h"
#include "codecs/xuno/bands/lower_band_model.h"
#include "codecs/xuno/bands/size_limit.h"
#include "codecs/xuno/coding/headers.h"

namespace kavrel::xuno {

struct LowerBandSettings {
  double rateBps = 32000;
  int nextPacketSamples = kFrameSamples;
  bool adaptsPacketLength = false;  ///< To the rate.
  int limitBytes30Ms = 200;
  int limitBytes60Ms = 400;

  int LimitBytes(int packetSamples) const {
    return packetSamples == kFrameSamples ? limitBytes30Ms : limitBytes60Ms;
  }
};

class LowerBandEncoder {
 public:
  enum class Result {
    kNoPacket,  ///< Still collecting, or the packet overflowed and was dropped.
    kPacket,
    kLimitNotMet,
  };

  /// The bandwidth index is used only if the block completes a packet's first frame.
  Result Encode(const Block& block, int bandwidthIndex);

  /// The samples that the packet being collected has so far.
  int Collected() const { return _collected; }

  /// Of the packet that was coded last, or is half coded.
  const LowerBandHeader& Header() const { return _header; }

  /// Valid after kPacket.
  const XunoBitstream& Stream() const { return _stream; }

  /// The last packet again, scaled if 0 < scale < 1. Nothing unless a whole packet is stored.
  [[nodiscard]] std::optional<XunoBitstream> Recode(int bandwidthIndex, double scale) const;

  LowerBandSettings settings;

 private:
  struct StoredFrame {
    LowerBandModel model;
    SpectrumQ7 spectrum;
  };

  void StartPacket(int bandwidthIndex);
  Fit EncodeFrame(StoredFrame& frame, int limitBytes);
  Result FinishPacket();
  void AdaptPacketLength();

  Frame _input{};
  int _collected = 0;
  int _packetSamples = kFrameSamples;
  double _snrDb = 0;
  LowerBandAnalysis _analysis;

  XunoBitstream _stream;
  bool _firstHalfTruncated = false;

  // Kept until the next packet's first frame is coded.
  LowerBandHeader _header;
  std::array<StoredFrame, 2> _frames;
  bool _packetStored = false;
};

}  // namespace kavrel::xuno
