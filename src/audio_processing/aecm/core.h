// The signal path of the mobile echo control: align the far end, estimate its echo, attenuate each
// bin by the echo's share of it, and add comfort noise.
#pragma once

#include <cstdint>

#include "audio_processing/aecm/comfort_noise.h"
#include "audio_processing/aecm/delay_estimator.h"
#include "audio_processing/aecm/echo_channel.h"
#include "audio_processing/aecm/far_end_activity.h"
#include "audio_processing/aecm/spectrum.h"
#include "audio_processing/aecm/wiener_filter.h"
#include "audio_processing/utility/block_framer.h"

namespace kavrel::aecm {

class KavrelAecmCore {
 public:
  /// The rate is 8000 or 16000.
  explicit KavrelAecmCore(int sampleRateHz);

  void EnableComfortNoise(bool enable) { _comfortNoiseEnabled = enable; }
  void SetEchoMode(int echoMode) { _suppressionGain = SuppressionGain(echoMode); }
  EchoChannel& Channel() { return _channel; }

  /// 80 samples each. The echo is measured in `noisy` and removed from `clean`.
  void ProcessFrame(const apm::Frame& farEnd, const int16_t* noisy, const int16_t* clean,
                    int16_t* out);

 private:
  using Framer = apm::BlockFramer<3, 1>;

  Block ProcessBlock(const Framer::InputBlocks& in);
  Magnitudes AlignFarEnd(const Magnitudes& farEnd, const Magnitudes& nearEnd);

  Framer _framer;
  TimeBuffer _farEnd{};
  TimeBuffer _noisy{};
  TimeBuffer _clean{};
  int _startingBlocksLeft = 512;

  KavrelDelayEstimator _delayEstimator;
  FarEndActivity _activity;
  EchoChannel _channel;
  SuppressionGain _suppressionGain;
  WienerFilter _wienerFilter;
  bool _comfortNoiseEnabled = true;
  ComfortNoise _comfortNoise;
  Synthesiser _synthesiser;
};

}  // namespace kavrel::aecm
