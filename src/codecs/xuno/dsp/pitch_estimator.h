// Finds the pitch lags of a frame, and the gains with which the pre-filter leaves the least power.
#pragma once

#include "codecs/xuno/dsp/lag_search.h"
#include "codecs/xuno/dsp/pitch_filter.h"

namespace kavrel::xuno {

inline constexpr double kMaxPitchGain = 0.45;

struct XunoWeightingState {
  static constexpr int kOrder = 6;

  HalfBand input{};
  std::array<double, kOrder> weighted{};
};

struct XunoPitchAnalysisState {
  XunoLagSearchState lagSearch;
  std::array<double, 2> highPass{};
  std::array<double, kLookahead> whitenedLookahead{};
  std::array<double, kLookahead> inputLookahead{};
  XunoPitchFilterState whitenedFilter;
  XunoPitchFilterState inputFilter;
  XunoWeightingState weighting;
};

struct WeightedFrame {
  HalfBand weighted;  ///< Formants flattened, for the lag search.
  HalfBand whitened;  ///< Much as the coder will see it, for the gains.
};

struct PitchEstimate {
  PitchTrack pitch;
  HalfBandWithLookahead filtered;  ///< The input, late by kLookahead, through the pre-filter.
};

WeightedFrame KavrelXuno_PerceptualWeighting(const HalfBand& in, XunoWeightingState& state);

PitchEstimate KavrelXuno_EstimatePitch(const HalfBand& in, XunoPitchAnalysisState& state);

}  // namespace kavrel::xuno
