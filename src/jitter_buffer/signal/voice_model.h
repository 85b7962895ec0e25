// The description of the last audio before a loss, from which concealment continues it.
#pragma once

#include <array>
#include <cstdint>

#include "jitter_buffer/signal/noise_model.h"
#include "jitter_buffer/signal/signal_context.h"

namespace kavrel::tesva {

struct VoiceModel {
  static constexpr int kOrder = 6;
  static constexpr int kVectorLength = kMaxLag + 5 * kMaxFsMult;

  /// Three estimates of the pitch period, used in turn so that the result does not buzz.
  std::array<int, 3> lags{};
  int maxLag = 0;

  /// The end of the audio, and the same one period earlier at the same level.
  std::array<int16_t, kVectorLength> lastPeriod{};
  std::array<int16_t, kVectorLength> earlierPeriod{};

  NoiseModel unvoiced{kOrder};
  int voiceMixFactorQ14 = 0;  ///< The share of the periodic part.

  int muteSlopeQ20 = 0;  ///< The fall of the gain in each sample.
  bool onset = false;    ///< The audio was growing quickly.
};

VoiceModel AnalyseVoice(const SignalContext& context);

}  // namespace kavrel::tesva
