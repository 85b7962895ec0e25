/*
 * Slides new samples of a band through a 256-sample history, one sub-block at a time, correlates
 * the windowed history and solves it for a predictor and a gain. The lower band gets both in one
 * call. The upper band takes two steps: KavrelXuno_UpperBandLpc returns polynomials and
 * correlations, and KavrelXuno_UpperBandLpcGains makes gains from the correlations once the
 * filters hold their polynomials. XunoMaskingState carries histories, smoothed correlations and
 * the last energy from frame to frame, so frames must come in time order.
 */
#include "codecs/xuno/dsp/lpc_analysis.h"

#include <numeric>

#include "codecs/xuno/dsp/filters.h"
#include "codecs/xuno/dsp/reflection.h"

namespace kavrel::xuno {
namespace {

constexpr double kHearingThreshold = 0.039810717055349734;  // -28 dB.
constexpr double kCorrelationFloor = 1e-6;
constexpr double kLowExpansion = 0.9;
constexpr double kHighExpansion = 0.8;
constexpr double kUpperExpansion = 0.9;

/// The mean step in level between the quarters of a frame.
double LevelChangeDb(std::span<const double> frame, double& previousEnergy) {
  constexpr int kQuarter = kHalfBandSamples / 4;
  double change = 0;
  for (int start = 0; start < kHalfBandSamples; start += kQuarter) {
    const auto quarter = frame.subspan(start, kQuarter);
    // The 0.0001 keeps the logarithm finite in silence. The last quarter's energy stays in
    // `previousEnergy`, so the step into the next frame counts too. One tenfold rise within four
    // quarters gives 10 dB / 4 = 2.5.
    const double energy = 0.0001 + DotProduct(quarter, quarter);
    change += std::abs(10 * std::log10(energy / previousEnergy));
    previousEnergy = energy;
  }
  return 0.25 * change;
}

// Rises with the level change and falls with noisiness. At noisiness 1, a steady level gives
// exp(-1.4) = 0.25 and a change of 2.5 dB gives exp(-1.4 / 2) = 0.50.
double LevelScale(double changeDb, double noisiness) {
  return std::exp(-1.4 * noisiness / (1 + 0.4 * changeDb));
}

/// The ratio of signal to quantiser step; uniform noise lies a factor of sqrt(12) below the step.
double TargetLevel(double snrDb) { return std::pow(10, 0.05 * snrDb) / 3.46; }

double GainFor(std::span<const double> polynomial, std::span<const double> correlation,
               double level, double levelScale) {
  // The energy that the polynomial leaves, as a full quadratic form. The error from
  // Levinson-Durbin would not do, because the polynomial has been altered since. Correlation {1,
  // 0.5} with polynomial {1, -0.5} gives 1.25 - 0.5 = 0.75.
  double residual = correlation[0] * DotProduct(polynomial, polynomial);
  for (size_t lag = 1; lag < polynomial.size(); ++lag) {
    residual += 2 * correlation[lag] * DotProduct(polynomial.subspan(lag), polynomial);
  }
  // Rounding can take a tiny residual below zero, hence the max. At residual 0 the threshold holds
  // the gain to about 25 times `level`.
  return level / (std::sqrt(std::max(residual, 0.0)) / levelScale + kHearingThreshold);
}

template <size_t Lags>
std::array<double, Lags> CorrelateSubBlock(LpcWindow& history, std::span<const double> signal,
                                           int subBlock) {
  // Drops the oldest sub-block and appends the new one, so a skipped or repeated call would
  // misplace the samples of later windows.
  const auto free = std::copy(history.begin() + kSubBlockSamples, history.end(), history.begin());
  std::ranges::copy(signal.subspan(subBlock * kSubBlockSamples, kSubBlockSamples), free);
  return WindowedCorrelation<Lags>(history, SharedLpcWindow());
}

/// The correlation after the filter 1 - tilt / z, which leaves less noise at low frequencies.
std::array<double, kLowOrder + 1> Tilted(const std::array<double, kLowOrder + 2>& correlation,
                                         double tilt) {
  std::array<double, kLowOrder + 1> tilted;
  for (size_t lag = 0; lag < tilted.size(); ++lag) {
    // Lag -1 equals lag 1 by symmetry. Lag n of the result needs lag n + 1 of the input, hence the
    // extra input entry.
    const double neighbours = correlation[lag == 0 ? 1 : lag - 1] + correlation[lag + 1];
    tilted[lag] = (1 + tilt * tilt) * correlation[lag] - tilt * neighbours;
  }
  return tilted;
}

template <size_t Length>
WhiteningFilter<Length - 1> FitFilter(std::array<double, Length> correlation,
                                      std::array<double, Length>& smoothed, double expansion,
                                      double level, double levelScale) {
  correlation[0] += kCorrelationFloor;
  for (size_t lag = 0; lag < Length; ++lag) {
    // For a steady correlation c the state settles at c / 0.99, and the blend below gives 0.01c +
    // 0.99c = c, so smoothing does not shift the level.
    smoothed[lag] = 0.01 * smoothed[lag] + correlation[lag];
    correlation[lag] = 0.0099 * smoothed[lag] + 0.99 * correlation[lag];
  }
  const auto polynomial = KavrelXuno_ExpandBandwidth(PredictorOf(correlation), expansion);
  return {GainFor(polynomial, correlation, level, levelScale), polynomial};
}

// At 12 kHz the first and last sub-blocks; otherwise 3, 7 and 11, counted across both halves,
// which fills the three entries of `polynomials`.
bool MakesUpperVector(Bandwidth bandwidth, int subBlock) {
  return bandwidth == Bandwidth::k12kHz ? subBlock == 0 || subBlock == kSubBlocks - 1
                                        : subBlock % 4 == 3;
}

}  // namespace

double KavrelXuno_LevinsonDurbin(std::span<double> polynomial, std::span<double> reflection,
                                 std::span<const double> correlation) {
  // StepUp needs the entry it adds to be 0. The fill also makes {1, 0, ...} the result for
  // near-silence, a filter that changes nothing.
  std::ranges::fill(polynomial, 0.0);
  std::ranges::fill(reflection, 0.0);
  polynomial[0] = 1;
  if (correlation[0] < 1e-10) return 0;

  double error = correlation[0];
  for (size_t order = 1; order <= reflection.size() && error > 0; ++order) {
    double unexplained = 0;
    for (size_t i = 0; i < order; ++i) unexplained += polynomial[i] * correlation[order - i];
    const double k = -unexplained / error;
    // The same as error * (1 - k * k). Correlation {1, 0.5} gives k = -0.5, error 0.75 and
    // polynomial {1, -0.5}.
    error += k * unexplained;
    reflection[order - 1] = k;
    StepUp(polynomial.first(order + 1), k);
  }
  return error;
}

double KavrelXuno_LevelScaleLb(const HalfBandWithLookahead& in, const PitchGainsQ12& pitchGains,
                               double& previousEnergy) {
  const double changeDb = LevelChangeDb(std::span(in).subspan(kLookahead / 2), previousEnergy);
  // The mean of the four gains, out of Q12. Because of the cube, a mean of 0.1 still leaves a
  // noisiness of 0.82, while 0.2 leaves 0.20 and gives a steady frame a scale of 0.75.
  const double pitch = 0.25 * std::accumulate(pitchGains.begin(), pitchGains.end(), 0) / 4096;
  return LevelScale(changeDb, std::exp(-200 * pitch * pitch * pitch));
}

double KavrelXuno_LevelScaleUb(std::span<const double, kHalfBandSamples> in,
                               double& previousEnergy) {
  return LevelScale(LevelChangeDb(in, previousEnergy), 1);
}

LowerBandFilters KavrelXuno_LowerBandLpc(const HalfBandWithLookahead& low, const HalfBand& high,
                                         XunoMaskingState& state, double snrDb,
                                         const PitchGainsQ12& pitchGains) {
  const double level = TargetLevel(snrDb);
  const double levelScale = KavrelXuno_LevelScaleLb(low, pitchGains, state.previousEnergy);
  const double tilt = 0.35 * (0.5 * levelScale + 0.5);

  // The previous lookahead has now been pitch-filtered with its own frame's parameters.
  std::copy_n(low.begin(), kLookahead, state.lowHistory.end() - kLookahead);
  const auto newLow = std::span(low).subspan(kLookahead);

  LowerBandFilters filters;
  for (int k = 0; k < kSubBlocks; ++k) {
    const auto lowCorrelation =
        Tilted(CorrelateSubBlock<kLowOrder + 2>(state.lowHistory, newLow, k), tilt);
    auto highCorrelation = CorrelateSubBlock<kHighOrder + 1>(state.highHistory, high, k);
    // 1 + tilt is the tilt filter's gain at the low band's highest frequency. Its square scales
    // the power of the high band to match; a tilt of 0.35 gives 1.82.
    for (double& value : highCorrelation) value *= (1 + tilt) * (1 + tilt);

    filters.low[k] =
        FitFilter(lowCorrelation, state.lowCorrelation, kLowExpansion, level, levelScale);
    filters.high[k] =
        FitFilter(highCorrelation, state.highCorrelation, kHighExpansion, level, levelScale);
  }
  return filters;
}

UpperBandLpc KavrelXuno_UpperBandLpc(std::span<const double> in, XunoMaskingState& state,
                                     Bandwidth bandwidth) {
  UpperBandLpc lpc;
  size_t vectors = 0;
  for (int h = 0; h < static_cast<int>(in.size()) / kHalfBandSamples; ++h) {
    const auto samples = in.subspan(h * kHalfBandSamples).first<kHalfBandSamples>();
    UpperBandLpc::Half& half = lpc.halves[h];
    half.levelScale = KavrelXuno_LevelScaleUb(samples, state.previousEnergy);
    for (int k = 0; k < kSubBlocks; ++k) {
      auto correlation = CorrelateSubBlock<kUpperOrder + 1>(state.lowHistory, samples, k);
      // Kept before the floor is added, and also for sub-blocks that make no polynomial, since the
      // gains need a correlation per sub-block.
      half.correlations[k] = correlation;
      if (!MakesUpperVector(bandwidth, h * kSubBlocks + k)) continue;
      correlation[0] += kCorrelationFloor;
      lpc.polynomials[vectors++] =
          KavrelXuno_ExpandBandwidth(PredictorOf(correlation), kUpperExpansion);
    }
  }
  return lpc;
}

void KavrelXuno_UpperBandLpcGains(double snrDb, const UpperBandLpc::Half& half,
                                  WhiteningFilters<kUpperOrder>& filters) {
  const double level = TargetLevel(snrDb);
  for (int k = 0; k < kSubBlocks; ++k) {
    // Fits the gain to the polynomial now in the filter, so a polynomial replaced later needs a
    // new call. `half` must come from the same samples.
    filters[k].gain = GainFor(filters[k].polynomial, half.correlations[k], level, half.levelScale);
  }
}

}  // namespace kavrel::xuno
