// The polyphase all-pass filter bank between a 16 kHz frame and its two half-bands.
#pragma once

#include <span>

#include "codecs/xuno/frame.h"

namespace kavrel::xuno {

struct XunoSplitState {
  struct Channel {
    std::array<float, 2> forward{};
    std::array<float, 2> lookaheadPath{};
    std::array<float, kLookahead> heldSamples{};  ///< Newest first.
  };

  Channel odd;
  Channel even;
  std::array<float, 2> highPass{};
};

struct SplitFrame {
  /// What is coded: late by kLookahead, and equalised so that joining restores the phase.
  FloatHalfBand low;
  FloatHalfBand high;

  /// What is analysed: neither delayed nor equalised.
  HalfBand lowLookahead;
  HalfBand highLookahead;
};

struct XunoCombineState {
  std::array<float, 2> difference{};
  std::array<float, 2> sum{};
  std::array<std::array<float, 2>, 2> highPass{};
};

SplitFrame KavrelXuno_SplitBands(std::span<const float, kFrameSamples> in, XunoSplitState& state);

Frame KavrelXuno_CombineBands(const FloatHalfBand& low, const FloatHalfBand& high,
                              XunoCombineState& state);

}  // namespace kavrel::xuno
