/*
 * Turns a half-band frame into pitch lags, pitch gains and a pre-filtered signal. The high-passed
 * input is split into a weighted signal, which drives the lag search, and a whitened one, on which
 * two Newton steps choose the gains. The resulting track then filters both the whitened signal and
 * the plain input, each with its own state. The whitened filter's last lag and gain steer the next
 * frame's search and gain costs, so frames must be analysed in order.
 */
#include "codecs/xuno/dsp/pitch_estimator.h"

#include "codecs/xuno/dsp/lpc_analysis.h"

namespace kavrel::xuno {
namespace {

constexpr int kGains = kPitchSubFrames;
constexpr double kStartingGain = 0.27;
constexpr int kNewtonSteps = 2;
constexpr double kFluctuationCost = 3.0;
constexpr double kSizeCost = 0.005;
constexpr double kLastGainEmphasis = 1.33;

/// A quadratic form in the previous frame's last gain and the four new ones. These are its rows for
/// the new ones.
constexpr double kFluctuation[kGains][kGains + 1] = {
    {-0.30857142857143, 0.67428571428571, -0.27142857142857, -0.14571428571429, 0.05142857142857},
    {-0.05714285714286, -0.27142857142857, 0.65714285714286, -0.27142857142857, -0.05714285714286},
    {0.05142857142857, -0.14571428571429, -0.27142857142857, 0.67428571428571, -0.30857142857143},
    {0.01714285714286, 0.05142857142857, -0.05714285714286, -0.30857142857143, 0.29714285714286},
};

// A squared sine on a warped time axis. It peaks near sample 157 of 240, which favours the newer
// part of the span.
const HalfBand& WeightingWindow() {
  static const HalfBand window = [] {
    HalfBand values;
    for (int k = 0; k < kHalfBandSamples; ++k) {
      const double t = (k + 0.5) / kHalfBandSamples;
      const double sine = std::sin(3.14159265 * (0.3 * t + 0.7 * t * t));
      values[k] = sine * sine;
    }
    return values;
  }();
  return window;
}

/// The cost of a set of gains, to second order.
struct CostModel {
  PitchGains gradient{};
  std::array<PitchGains, kGains> hessian{};  ///< The lower triangle.

  void AddOutputPower(const PitchFilterResponse& response, double weight) {
    for (int k = 0; k < kGains; ++k) {
      // The cost is half the output power, so the gradient is the output times its derivative. The
      // Hessian uses products of first derivatives and drops the curvature of the output itself.
      gradient[k] += weight * DotProduct(response.out, response.derivatives[k]);
      for (int m = 0; m <= k; ++m) {
        hessian[k][m] += weight * DotProduct(response.derivatives[m], response.derivatives[k]);
      }
    }
  }

  void AddFluctuation(double oldGain, const PitchGains& gains) {
    for (int k = 0; k < kGains; ++k) {
      const auto row = std::span(kFluctuation[k]);
      // Each row sums to 0, so four new gains equal to the old one feel no pull from this cost.
      gradient[k] += kFluctuationCost * (row[0] * oldGain + DotProduct(gains, row.subspan(1)));
      for (int m = 0; m <= k; ++m) hessian[k][m] += kFluctuationCost * row[m + 1];
    }
  }

  void AddSize(const PitchGains& gains) {
    for (int k = 0; k < kGains; ++k) {
      // The slope and curvature of kSizeCost / (1 - gain). Gains must stay below 1; the limit of
      // 0.45 keeps `t` under 1.82.
      const double t = 1 / (1 - gains[k]);
      const double slope = (k == kGains - 1 ? kLastGainEmphasis : 1) * kSizeCost * t * t;
      gradient[k] += slope;
      hessian[k][k] += 2 * t * slope;
    }
  }

  /// The step to the minimum, by factorising the Hessian as L D L'.
  PitchGains NewtonStep() const {
    std::array<PitchGains, kGains> lower{};
    PitchGains diagonal{};
    PitchGains step{};
    for (int k = 0; k < kGains; ++k) {
      step[k] = -gradient[k];
      diagonal[k] = hessian[k][k];
      // Factorises and forward-substitutes in one pass. For Hessian rows {4}, {2, 5} and gradient
      // {-8, -12}, the factor is 0.5, the diagonal {4, 4} and the interim step {8, 8}.
      for (int m = 0; m < k; ++m) {
        double rest = hessian[k][m];
        for (int i = 0; i < m; ++i) rest -= lower[k][i] * diagonal[i] * lower[m][i];
        lower[k][m] = rest / diagonal[m];
        diagonal[k] -= lower[k][m] * rest;
        step[k] -= lower[k][m] * step[m];
      }
    }
    // Runs backwards because a gain's step depends on the later ones. The example above ends as
    // {1, 2}.
    for (int k = kGains - 1; k >= 0; --k) {
      step[k] /= diagonal[k];
      for (int m = k + 1; m < kGains; ++m) step[k] -= lower[m][k] * step[m];
    }
    return step;
  }
};

PitchGains OptimizeGains(const HalfBandWithLookahead& whitened, const XunoPitchFilterState& filter,
                         const PitchLags& lags) {
  constexpr double kSilentEnergy = 1e-30;
  const double energy = DotProduct(whitened, whitened);
  // Silence gives no pitch to fit, and 1 / energy would become huge.
  if (energy < kSilentEnergy) return {};

  PitchTrack pitch{lags};
  pitch.gains.fill(kStartingGain);
  for (int iteration = 0; iteration < kNewtonSteps; ++iteration) {
    CostModel cost;
    // Dividing by the energy makes the balance with the other two costs independent of loudness.
    // The filter state is read but not advanced, so both iterations start from the same history.
    cost.AddOutputPower(KavrelXuno_PitchPreFilterGains(whitened, filter, pitch), 1 / energy);
    cost.AddFluctuation(filter.gain, pitch.gains);
    cost.AddSize(pitch.gains);
    const PitchGains step = cost.NewtonStep();
    for (int k = 0; k < kGains; ++k) {
      // In this order a step that is not a number gives 0.
      pitch.gains[k] = std::min(std::max(0.0, pitch.gains[k] + step[k]), kMaxPitchGain);
    }
  }
  return pitch.gains;
}

}  // namespace

WeightedFrame KavrelXuno_PerceptualWeighting(const HalfBand& in, XunoWeightingState& state) {
  constexpr int kOrder = XunoWeightingState::kOrder;
  constexpr int kLength = kPitchSubFrameSamples;
  const auto input = JoinHistory(state.input, in);
  std::array<double, kOrder + kHalfBandSamples> weighted;
  std::ranges::copy(state.weighted, weighted.begin());

  WeightedFrame out;
  for (int start = 0; start < kHalfBandSamples; start += kLength) {
    // The window ends with the sub-frame's last sample: at start 0 it covers samples 60 to 299 of
    // `input`, where the new frame begins at 240.
    auto correlation = WindowedCorrelation<kOrder + 1>(std::span(input).subspan(start + kLength),
                                                       WeightingWindow());
    // Raises lag 0 by 1% and a constant, so that silence gives {1, 0, ...} and the predictor stays
    // well defined.
    correlation[0] = 1.01 * correlation[0] + 1.0;
    const auto predictor = PredictorOf(correlation);
    const auto widened = KavrelXuno_ExpandBandwidth(predictor, 0.9);

    const auto samples = std::span(input).subspan(kHalfBandSamples + start - kOrder);
    // Starts with the kOrder outputs before this sub-frame, which the recursion below needs. The
    // zero filter must write the new part first, as the pole filter then works on it in place.
    const auto target = std::span(weighted).subspan(start, kOrder + kLength);
    KavrelXuno_ZeroFilter(samples, predictor, target.last(kLength));
    KavrelXuno_PoleFilter(target, widened);
    KavrelXuno_ZeroFilter(samples, widened, std::span(out.whitened).subspan(start, kLength));
  }
  std::copy(weighted.begin() + kOrder, weighted.end(), out.weighted.begin());
  std::copy(weighted.end() - kOrder, weighted.end(), state.weighted.begin());
  return out;
}

PitchEstimate KavrelXuno_EstimatePitch(const HalfBand& in, XunoPitchAnalysisState& state) {
  HalfBand highPassed;
  KavrelXuno_PitchHighPass(in, highPassed, state.highPass);
  const WeightedFrame frame = KavrelXuno_PerceptualWeighting(highPassed, state.weighting);
  const HalfBandWithLookahead whitened = JoinHistory(state.whitenedLookahead, frame.whitened);

  PitchTrack pitch;
  // Reads the lag and gain that the previous frame left, so it must come before the filter call
  // below overwrites them.
  pitch.lags = KavrelXuno_InitialPitchLags(frame.weighted, state.whitenedFilter.lag,
                                           state.whitenedFilter.gain, state.lagSearch);
  pitch.gains = OptimizeGains(whitened, state.whitenedFilter, pitch.lags);

  // Only to advance the filter's state.
  KavrelXuno_PitchPreFilterLookahead(whitened, state.whitenedFilter, pitch);
  return {pitch, KavrelXuno_PitchPreFilterLookahead(JoinHistory(state.inputLookahead, in),
                                                    state.inputFilter, pitch)};
}

}  // namespace kavrel::xuno
