/*
 * Finds the two pitch lags of a frame from its weighted half-band. The signal is decimated by two
 * and smoothed, and each half frame is correlated with its past over 65 lags. The first half's
 * curve is biased towards the previous lag, both curves are tapered at their ends, and their
 * weighted sums for lags up to 11 apart form a surface. Peaks of that surface are refined to
 * fractions of a sample and compared by score. The state holds the decimator and the newest 72
 * smoothed samples, so frames must be passed in order.
 */
#include "codecs/xuno/dsp/lag_search.h"

#include <optional>

namespace kavrel::xuno {
namespace {

constexpr int kLags = std::tuple_size_v<LagCorrelations>;
constexpr int kShortestLag = 8;
// The longest lag, 8 + 65 - 1 = 72. That many samples must precede the first one that is
// correlated.
constexpr int kHistory = kShortestLag + kLags - 1;
constexpr int kHalfFrame = 60;
constexpr int kMaxPeaks = 10;
constexpr double kMinEnergy = 1e-13;
// The table reaches from 16 to 144 at this rate, a little beyond the limits for the result, so
// that a peak near a limit still has neighbours.
constexpr double kMinLagAt8kHz = 20;
constexpr double kMaxLagAt8kHz = 140;

/// The row of equal lags, and so the largest difference between the two.
constexpr int kCentreRow = 11;
constexpr int kFirstColumn = 2;

// One column to the right raises both lags by one, and one row down lowers only the second. Row 9,
// column 30 stands for the lags 36 and 38.
struct Point {
  int row = 0;
  int column = 0;

  double Lag1() const { return column - kFirstColumn + kShortestLag; }
  double Lag2() const { return Lag1() + kCentreRow - row; }
};

/// How well each pair of lags fits the frame.
class LagSurface {
 public:
  LagSurface(const LagCorrelations& first, const LagCorrelations& second) {
    for (int i = 0; i < kLags; ++i) Set({kCentreRow, kFirstColumn + i}, first[i] + second[i]);
    for (int row = 0; row < kCentreRow; ++row) {
      const int apart = kCentreRow - row;
      const double taper = row == 0 ? 0.2 : row == 1 ? 0.9 : 1;
      for (int i = 0; i + apart < kLags; ++i) {
        // Unequal lags are marked down, and more so when they are short, where the same difference
        // is a larger change of pitch. Four apart, the weight is 0.75 * 1.25 = 0.94 at i = 0 but
        // 0.997 at i = 52.
        const double ratio = (i + 12.0) / (i + apart + 12.0);
        const double weight = taper * ratio * (2 - ratio);
        Set({row, kFirstColumn + i}, weight * (first[i] + second[i + apart]));
        // The mirrored pair, with the longer lag first. It lies as many rows below the centre as
        // the other lies above, and gets the same weight.
        Set({kCentreRow + apart, kFirstColumn + i + apart},
            weight * (first[i + apart] + second[i]));
      }
    }
  }

  Point Highest() const { return _highest; }

  double At(Point point, int rows = 0, int columns = 0) const {
    return _values[point.row + rows + kRowMargin][point.column + columns + kColumnMargin];
  }

  /// Halfway from At(point, rows, columns) to the next column.
  double Between(Point point, int rows, int columns) const {
    // The taps add up to 0.5 and each serves both sides, so a constant surface keeps its level.
    // They reach from three columns back to four ahead.
    constexpr std::array<double, 4> kTaps = {0.6008648410116, -0.12203175715679, 0.02184247643159,
                                             -0.0006755602864};
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
      sum += kTaps[i] * (At(point, rows, columns - i) + At(point, rows, columns + 1 + i));
    }
    return sum;
  }

  /// High enough, and above the points that differ by one in either lag.
  bool IsPeak(Point point) const {
    const double value = At(point);
    return value > 0.6 * _maximum && value > At(point, -1, -1) && value > At(point, -1, 0) &&
           value > At(point, 1, 0) && value > At(point, 1, 1);
  }

 private:
  // Zeros for the interpolation taps of the outermost peaks.
  static constexpr int kRowMargin = 1;
  static constexpr int kColumnMargin = 3;

  void Set(Point point, double value) {
    _values[point.row + kRowMargin][point.column + kColumnMargin] = value;
    if (value > _maximum) {
      _maximum = value;
      _highest = point;
    }
  }

  using Row = std::array<double, kLags + 2 * (kFirstColumn + kColumnMargin)>;
  std::array<Row, 2 * (kCentreRow + kRowMargin) + 1> _values{};
  double _maximum = 0;
  Point _highest;
};

/// Centres on the best of the peak and its four diagonal half-sample neighbours, and fits there.
LagPeak RefinePeak(const LagSurface& surface, Point peak) {
  // By half samples of the two lags; only points whose offsets have an even sum can be had.
  const auto valueAt = [&](int halves1, int halves2) {
    // A row stands for a difference of the lags. Offsets of -1 and 1 half samples give (-1 - 1) /
    // 2 = -1, one row up; an odd difference would fall between two rows.
    const int rows = (halves1 - halves2) / 2;
    return halves1 % 2 == 0 ? surface.At(peak, rows, halves1 / 2)
                            : surface.Between(peak, rows, (halves1 - 1) / 2);
  };

  using Offset = std::array<int, 2>;
  Offset centre = {-1, 1};
  for (const Offset other : {Offset{-1, -1}, Offset{1, 1}, Offset{1, -1}, Offset{0, 0}}) {
    if (valueAt(other[0], other[1]) > valueAt(centre[0], centre[1])) centre = other;
  }

  // The matrix is turned by 45 degrees: its corners lie a whole sample away along one lag.
  PeakNeighbourhood around;
  for (int row = -1; row <= 1; ++row) {
    for (int column = -1; column <= 1; ++column) {
      around[row + 1][column + 1] = valueAt(centre[0] + row + column, centre[1] + row - column);
    }
  }
  return KavrelXuno_RefinePeak2D(around, peak.Lag1() + 0.5 * centre[0],
                                 peak.Lag2() + 0.5 * centre[1]);
}

/// A multiple of the period fits as well as the period, so short lags get a slight advantage.
double Score(const LagPeak& peak) {
  // Doubling both lags multiplies the score by 0.85 to the power of ln 2, about 0.89, so a peak at
  // twice the period must be some 12 percent higher to win.
  return peak.value * std::pow(0.85, std::log(peak.lag1 + peak.lag2));
}

std::optional<LagPeak> BestPeak(const LagSurface& surface) {
  std::optional<LagPeak> best;
  int peaks = 0;
  // The outermost rows are left out because RefinePeak reads up to two rows away from a peak, and
  // the table has a margin of one.
  for (int row = 1; row < 2 * kCentreRow; ++row) {
    // The first column that holds a pair: below the centre the second lag is the shorter and may
    // not drop under 8. The last column keeps the longer lag at 68, so row 9 ends with 66 and 68.
    const int first = kFirstColumn + std::max(row - kCentreRow, 0);
    const int last = 51 + std::min(row, kCentreRow);
    for (Point point{row, first}; point.column <= last; ++point.column) {
      if (!surface.IsPeak(point)) continue;
      const LagPeak peak = RefinePeak(surface, point);
      if (!best || Score(peak) > Score(*best)) best = peak;
      // Rows are visited from the largest excess of the second lag downwards, and peaks after the
      // tenth are not considered.
      if (++peaks == kMaxPeaks) return best;
    }
  }
  return best;
}

std::array<double, kHistory + 2 * kHalfFrame> DecimateAndSmooth(const HalfBand& weighted,
                                                                XunoLagSearchState& state) {
  std::array<double, kHistory + 2 * kHalfFrame> x;
  std::ranges::copy(state.history, x.begin());
  KavrelXuno_Decimate2(weighted, state.decimator, std::span(x).subspan(kHistory));
  // Recursive: both earlier values are already smoothed, and for the first new sample they come
  // from the history. The history must therefore be saved after this loop.
  for (size_t k = kHistory; k < x.size(); ++k) x[k] += 0.75 * x[k - 1] - 0.25 * x[k - 2];
  std::copy(x.end() - kHistory, x.end(), state.history.begin());
  return x;
}

void FavourPreviousLag(LagCorrelations& correlations, double oldLag, double oldGain) {
  const double strength = std::min(4 * oldGain * oldGain, 0.8);
  for (int i = 0; i < kLags; ++i) {
    // The old lag is given at 8 kHz, hence the half. The logarithm measures the ratio of the lags:
    // at the full strength of 0.8 the old lag itself gains a factor of 1.8, one twice as long only
    // 1.07.
    const double distance = std::log((i + kShortestLag) / (0.5 * oldLag));
    correlations[i] *= 1 + strength * std::exp(-5 * distance * distance);
  }
}

void TaperEnds(LagCorrelations& correlations) {
  constexpr std::array<double, 3> kTaper = {0.2, 0.5, 0.98};
  for (size_t i = 0; i < kTaper.size(); ++i) {
    correlations[i] *= kTaper[i];
    correlations[kLags - 1 - i] *= kTaper[i];
  }
}

PitchLags SubFrameLags(double lag1, double lag2) {
  lag1 = std::clamp(lag1, kMinLagAt8kHz, kMaxLagAt8kHz);
  lag2 = std::clamp(lag2, kMinLagAt8kHz, kMaxLagAt8kHz);
  return {lag1, lag1, lag2, lag2};
}

}  // namespace

// The window of the past begins at `start`, which makes the lag 72 - start and fills the result
// from its end. The target's own energy is not divided out, so a louder half frame weighs more in
// the surface. `signal` must hold at least 132 samples.
LagCorrelations KavrelXuno_LagCorrelation(std::span<const double> signal) {
  const auto target = signal.subspan(kHistory, kHalfFrame);
  double energy = kMinEnergy + DotProduct(signal.first(kHalfFrame), signal);
  LagCorrelations correlations;
  for (int start = 0; start < kLags; ++start) {
    // After a loud sample has left the window, rounding can leave the running sum negative.
    correlations[kLags - 1 - start] =
        DotProduct(target, signal.subspan(start)) / std::sqrt(std::max(energy, kMinEnergy));
    // Moves the window on by one sample without summing 60 squares again.
    energy -= signal[start] * signal[start];
    energy += signal[start + kHalfFrame] * signal[start + kHalfFrame];
  }
  return correlations;
}

LagPeak KavrelXuno_RefinePeak2D(const PeakNeighbourhood& around, double lag1, double lag2) {
  constexpr double kMinCurvature = 1e-7;
  const auto& t = around;
  const double centre = t[1][1];
  const double slope1 = 0.5 * (t[2][1] + t[1][2] - t[0][1] - t[1][0]);
  const double slope2 = 0.5 * (t[2][1] + t[1][0] - t[0][1] - t[1][2]);
  const double cross = -0.5 * (t[2][1] + t[0][1] - t[1][0] - t[1][2]);
  const double bend1 = 0.5 * (t[0][0] + t[2][2]) - centre;
  const double bend2 = 0.5 * (t[0][2] + t[2][0]) - centre;
  // What the corners and the edge points disagree on is split between the two bends. For an exact
  // paraboloid this is zero.
  const double shared = 0.5 * (t[0][1] + t[1][2] + t[1][0] + t[2][1] - 4 * centre - bend1 - bend2);
  const double curvature1 = -bend1 - shared;
  const double curvature2 = -bend2 - shared;
  const double determinant = curvature1 * curvature2 - cross * cross;
  // Both tests together make sure that the surface bends down in every direction. On a ridge,
  // saddle or plane the lags stay where they are.
  if (curvature1 < kMinCurvature || determinant < kMinCurvature) return {lag1, lag2, centre};

  // Solves for the point where both slopes vanish. With slope1 0.2, slope2 and cross 0, and both
  // curvatures 0.5, shift1 is 0.5 * 0.5 * 0.2 / 0.25 = 0.2, and a centre of 1 rises to 1.02.
  double shift1 = 0.5 * (curvature2 * slope1 - cross * slope2) / determinant;
  double shift2 = 0.5 * (curvature1 * slope2 - cross * slope1) / determinant;
  // Limits the move to one sample. Dividing by the square inverts the length, so a shift of 2
  // becomes 0.5.
  if (const double squared = shift1 * shift1 + shift2 * shift2; squared > 1) {
    shift1 /= squared;
    shift2 /= squared;
  }
  return {lag1 + shift1, lag2 + shift2, centre + 0.5 * (slope1 * shift1 + slope2 * shift2)};
}

PitchLags KavrelXuno_InitialPitchLags(const HalfBand& weighted, double oldLag, double oldGain,
                                      XunoLagSearchState& state) {
  const auto signal = DecimateAndSmooth(weighted, state);
  LagCorrelations first = KavrelXuno_LagCorrelation(signal);
  // Skipping 60 samples makes the second half frame the target and leaves exactly the 132 samples
  // that are read.
  LagCorrelations second = KavrelXuno_LagCorrelation(std::span(signal).subspan(kHalfFrame));
  FavourPreviousLag(first, oldLag, oldGain);
  TaperEnds(first);
  TaperEnds(second);

  const LagSurface surface(first, second);
  // Peaks are found at 4 kHz, so a refined lag of 35.25 becomes 70.5 at 8 kHz.
  if (const auto peak = BestPeak(surface)) return SubFrameLags(2 * peak->lag1, 2 * peak->lag2);
  return SubFrameLags(surface.Highest().Lag1(), surface.Highest().Lag2());
}

}  // namespace kavrel::xuno
