/*
 * Quantises a pitch track by projecting its four gains and four lags onto one orthonormal basis
 * and rounding the coefficients. The gains become a single index, and the mean of the gains it
 * stands for selects one of three lag quantisers and their tables. The index must therefore be
 * known before any lag is quantised, written or read.
 */
#include "codecs/xuno/coding/pitch_coding.h"

#include <numbers>
#include <numeric>

#include "codecs/xuno/coding/trained_tables.h"
#include "codecs/xuno/dsp/filters.h"
#include "signal_processing/table_math.h"

namespace kavrel::xuno {
namespace {

/// Orthonormal: mean, slope, bend and wiggle over the four sub-frames.
constexpr std::array<std::array<double, kPitchSubFrames>, kPitchSubFrames> kBasis = {{
    {-0.5, -0.5, -0.5, -0.5},
    {0.67082039, 0.2236068, -0.2236068, -0.67082039},
    {0.5, -0.5, -0.5, 0.5},
    {0.2236068, -0.67082039, 0.67082039, -0.2236068},
}};

struct Range {
  int low;
  int high;

  constexpr int Count() const { return high - low + 1; }
  // Values outside the range take the nearest end: in -2 to 3, a value of 3.7 becomes 3, which is
  // symbol 5.
  int SymbolOf(double value) const { return NearestWithin(value, low, high) - low; }
};

// Gains. The first three coefficients of their arcsines are the digits of one index.

constexpr double kGainStepsPerRadian = 8;
constexpr int kMaxGainQ12 = 1843;
// The ranges make 8 * 6 * 3 = 144 combinations. The mean runs from -7 to 0 because its basis row
// is negative, so positive gains give negative coefficients. The wiggle is dropped.
constexpr std::array<Range, 3> kGainRanges = {{{-7, 0}, {-2, 3}, {-1, 1}}};

constexpr std::array<PitchGainsQ12, kPitchGainSymbols> kGainsQ12 = [] {
  std::array<PitchGainsQ12, kPitchGainSymbols> table{};
  for (int index = 0; index < kPitchGainSymbols; ++index) {
    table[index] = MakeRoundedTable<int16_t, kPitchSubFrames>([index](double subFrame) {
      double angle = 0;
      // Takes the digits off from the last one, the reverse of GainIndexOf. Index 100 yields
      // symbols 1, 3 and 5 for k = 2, 1 and 0, so the coefficients are 0, 1 and -2.
      for (int k = 2, digits = index; k >= 0; digits /= kGainRanges[k--].Count()) {
        const int coefficient = digits % kGainRanges[k].Count() + kGainRanges[k].low;
        angle += coefficient * kBasis[k][static_cast<int>(subFrame)] / kGainStepsPerRadian;
      }
      const double gain = SineOfTurns(std::max(angle, 0.0) / (2 * std::numbers::pi));
      // The cap is 0.45 in Q12.
      return std::min<double>(4096 * gain, kMaxGainQ12);
    });
  }
  return table;
}();

// Gains must lie within -1 to 1, or the arcsine is not a number.
int GainIndexOf(const PitchGains& gains) {
  PitchGains angles;
  std::ranges::transform(gains, angles.begin(),
                         [](double gain) { return std::asin(std::trunc(gain * 4096) / 4096); });
  int index = 0;
  for (size_t k = 0; k < kGainRanges.size(); ++k) {
    index = index * kGainRanges[k].Count() +
            kGainRanges[k].SymbolOf(kGainStepsPerRadian * DotProduct(kBasis[k], angles));
  }
  return index;
}

int Sum(const PitchGainsQ12& gains) { return std::accumulate(gains.begin(), gains.end(), 0); }

// Lags.

struct LagQuantizer {
  double step;
  std::array<Range, kPitchSubFrames> ranges;
};

// Ranges count steps. A constant lag of 50 has a mean coefficient of -100, which is symbol 90 in
// the first class and 352 in the last, where steps are a quarter as wide. The bend has one level,
// 0, so it is lost.
constexpr std::array<LagQuantizer, kLagClasses> kLagQuantizers = {{
    {2.0, {{{-140, -20}, {-9, 9}, {0, 0}, {-4, 4}}}},
    {1.0, {{{-280, -40}, {-17, 17}, {0, 0}, {-9, 9}}}},
    {0.5, {{{-552, -80}, {-34, 32}, {0, 0}, {-16, 17}}}},
}};

/// The middle of the cell, but for a few rare cells whose values lie to one side.
double LagLevel(int lagClass, int position, int symbol) {
  constexpr std::array<double, 3> kMiddleClassSlopes = {-16.8918, -15.8695, -15.0548};
  constexpr std::array<double, 3> kLowClassWiggles = {-7.7625, -5.9208, -3.941};
  // Symbol 0 gives -16.8918 here, where the middle of the cell would be -17.
  if (symbol < 3 && lagClass == 1 && position == 1) return kMiddleClassSlopes[symbol];
  if (symbol < 3 && lagClass == 0 && position == 3) return kLowClassWiggles[symbol];
  const LagQuantizer& quantizer = kLagQuantizers[lagClass];
  return quantizer.step * (symbol + quantizer.ranges[position].low);
}

}  // namespace

int LagSymbolCount(int lagClass, int position) {
  return kLagQuantizers[lagClass].ranges[position].Count();
}

CodedPitch CodedPitch::Quantize(const PitchTrack& pitch) {
  CodedPitch coded{GainIndexOf(pitch.gains)};
  // LagClass looks at gainIndex, which is already set at this point.
  const LagQuantizer& quantizer = kLagQuantizers[coded.LagClass()];
  for (int k = 0; k < kPitchSubFrames; ++k) {
    coded.lagSymbols[k] =
        quantizer.ranges[k].SymbolOf(DotProduct(kBasis[k], pitch.lags) / quantizer.step);
  }
  return coded;
}

PitchTrack CodedPitch::Reconstruct() const {
  PitchTrack pitch;
  for (int k = 0; k < kPitchSubFrames; ++k) {
    const double level = LagLevel(LagClass(), k, lagSymbols[k]);
    // The basis is orthonormal, so the rows that gave the coefficients also rebuild the lags.
    for (int j = 0; j < kPitchSubFrames; ++j) pitch.lags[j] += level * kBasis[k][j];
    pitch.gains[k] = GainsQ12()[k] / 4096.0;
  }
  // Rounding and the lost bend can push a lag below the minimum.
  for (double& lag : pitch.lags) lag = std::max(lag, kMinFilterLag);
  return pitch;
}

const PitchGainsQ12& CodedPitch::GainsQ12() const { return kGainsQ12[gainIndex]; }

int CodedPitch::MeanGainQ12() const { return Sum(GainsQ12()) >> 2; }

// Mean gains of 0.2 and 0.4, in integers because the class chooses the reader's tables.
int CodedPitch::LagClass() const {
  // The sum of four Q12 gains is compared, so a mean of 0.2 is 0.2 * 4 * 4096 = 3276.8, rounded
  // up.
  const int sum = Sum(GainsQ12());
  return sum < 3277 ? 0 : sum < 6554 ? 1 : 2;
}

void CodedPitch::Write(XunoBitstream& stream) const {
  stream.Write(gainIndex, kPitchTables.gains);
  for (int k = 0; k < kPitchSubFrames; ++k) {
    stream.Write(lagSymbols[k], kPitchTables.lags[LagClass()][k]);
  }
}

// After an error the new gain index may stand beside old lag symbols, so the object is usable only
// after kXunoOk.
XunoError CodedPitch::Read(XunoBitstreamReader& stream) {
  const auto index = stream.ReadByBisection(kPitchTables.gains);
  if (!index) return kXunoDamagedPitchGains;
  gainIndex = *index;

  for (int k = 0; k < kPitchSubFrames; ++k) {
    const Cdf cdf = kPitchTables.lags[LagClass()][k];
    // The mean has 121 to 473 symbols, too many to walk. The others have at most 67 and start from
    // the middle, where a coefficient near 0 lies.
    const auto symbol = k == 0 ? stream.ReadByBisection(cdf)
                               : stream.ReadFrom(static_cast<int>(cdf.size() / 2), cdf);
    if (!symbol) return kXunoDamagedPitchLags;
    lagSymbols[k] = *symbol;
  }
  return kXunoOk;
}

}  // namespace kavrel::xuno
