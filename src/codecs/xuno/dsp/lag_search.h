// The search for a frame's pitch lags. It works at 4 kHz, on both half frames at once, so that it
// prefers two lags that lie close together.
#pragma once

#include <span>

#include "codecs/xuno/dsp/filters.h"
#include "codecs/xuno/frame.h"

namespace kavrel::xuno {

struct XunoLagSearchState {
  std::array<double, 72> history{};
  DecimatorState decimator;
};

/// Entry i is for a lag of i + 8 at 4 kHz.
using LagCorrelations = std::array<double, 65>;

/// The lags of the two half frames, at 4 kHz, and how well they fit.
struct LagPeak {
  double lag1 = 0;
  double lag2 = 0;
  double value = 0;
};

/// Values around a lag pair. Down the main diagonal the first lag grows by one, and from the top
/// right to the bottom left the second.
using PeakNeighbourhood = std::array<std::array<double, 3>, 3>;

/// Correlates the 60 samples from index 72 with the past, normalised by the past's energy.
LagCorrelations KavrelXuno_LagCorrelation(std::span<const double> signal);

/// Moves the lags to the top of a paraboloid through the nine values, if it has one.
LagPeak KavrelXuno_RefinePeak2D(const PeakNeighbourhood& around, double lag1, double lag2);

/// Returns lags of 20 to 140 samples at 8 kHz, one for each half frame.
PitchLags KavrelXuno_InitialPitchLags(const HalfBand& weighted, double oldLag, double oldGain,
                                      XunoLagSearchState& state);

}  // namespace kavrel::xuno
