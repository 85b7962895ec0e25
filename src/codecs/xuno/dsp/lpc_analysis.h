// The masking model: linear prediction of each band every 5 ms, and gains that put the quantisation
// noise at the target distance below the signal.
#pragma once

#include <span>

#include "codecs/xuno/dsp/lpc_window.h"
#include "codecs/xuno/frame.h"

namespace kavrel::xuno {

struct XunoMaskingState {
  LpcWindow lowHistory{};  ///< The only one that an upper band uses.
  LpcWindow highHistory{};
  std::array<double, kLowOrder + 1> lowCorrelation{};  ///< Smoothed over sub-blocks.
  std::array<double, kHighOrder + 1> highCorrelation{};
  double previousEnergy = 10;
};

struct LowerBandFilters {
  WhiteningFilters<kLowOrder> low;
  WhiteningFilters<kHighOrder> high;
};

struct UpperBandLpc {
  /// What the gains of 240 samples are computed from, once their filters are quantised.
  struct Half {
    std::array<std::array<double, kUpperOrder + 1>, kSubBlocks> correlations{};
    double levelScale = 1;
  };

  std::array<Polynomial<kUpperOrder>, 3> polynomials{};  ///< Two for 12 kHz.
  std::array<Half, 2> halves;                            ///< One for 12 kHz.
};

/// The order is the size of `reflection`. Returns the prediction-error energy.
double KavrelXuno_LevinsonDurbin(std::span<double> polynomial, std::span<double> reflection,
                                 std::span<const double> correlation);

template <size_t Length>
Polynomial<Length - 1> PredictorOf(const std::array<double, Length>& correlation) {
  Polynomial<Length - 1> polynomial;
  std::array<double, Length - 1> reflection;
  KavrelXuno_LevinsonDurbin(polynomial, reflection, correlation);
  return polynomial;
}

/// From 0.25 for steady noise, which masks well, to 1 for voiced or fast-changing sound.
double KavrelXuno_LevelScaleLb(const HalfBandWithLookahead& in, const PitchGainsQ12& pitchGains,
                               double& previousEnergy);
double KavrelXuno_LevelScaleUb(std::span<const double, kHalfBandSamples> in,
                               double& previousEnergy);

/// `low` has been through the pitch pre-filter.
LowerBandFilters KavrelXuno_LowerBandLpc(const HalfBandWithLookahead& low, const HalfBand& high,
                                         XunoMaskingState& state, double snrDb,
                                         const PitchGainsQ12& pitchGains);

/// `in` has 240 samples for a bandwidth of 12 kHz and 480 for 16 kHz.
UpperBandLpc KavrelXuno_UpperBandLpc(std::span<const double> in, XunoMaskingState& state,
                                     Bandwidth bandwidth);

/// Sets the gains that go with the filters' polynomials.
void KavrelXuno_UpperBandLpcGains(double snrDb, const UpperBandLpc::Half& half,
                                  WhiteningFilters<kUpperOrder>& filters);

}  // namespace kavrel::xuno
