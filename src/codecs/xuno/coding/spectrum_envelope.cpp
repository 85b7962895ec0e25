/*
 * Models the powers of 120 bins by six reflection coefficients and a gain, and turns the coded
 * model back into a square-root envelope. Fit goes from powers to correlation, to reflection
 * cells, to the gain that suits those cells. Inverse rebuilds the polynomial from the cells, and
 * EnvelopeOf takes the roots. Writer and reader both run these last two steps, so each shift,
 * rounding and step limit in them is part of the packet format.
 */
#include "codecs/xuno/coding/spectrum_envelope.h"

#include <bit>
#include <cstdlib>

#include "codecs/xuno/coding/trained_tables.h"
#include "signal_processing/arithmetic.h"
#include "signal_processing/lpc.h"
#include "signal_processing/table_math.h"

namespace kavrel::xuno {
namespace {

constexpr int kLags = kEnvelopeOrder + 1;
constexpr int kHalfBins = kEnvelopeBins / 2;
constexpr int kCentreCell = 5;
// The likeliest symbol of kGainCdf, with 22288 of its 65535 parts, so most searches that begin
// here are short.
constexpr int kUsualGainIndex = 11;

using PolynomialQ12 = std::array<int16_t, kLags>;

// Cell i runs from entry i to entry i + 1 and decodes to kGains[i]: 5000 falls between 4505 and
// 8397, which is cell 11, and comes back as 6078.
constexpr std::array<int32_t, 19> kGainBoundaries = {
    0,    21,   35,   59,    99,    166,   280,    475,    815,      1414,
    2495, 4505, 8397, 16405, 34431, 81359, 240497, 921600, INT32_MAX};
constexpr std::array<int32_t, 18> kGains = {128,   128,   128,   128,    128,    215,
                                            364,   709,   1268,  1960,   3405,   6078,
                                            11286, 17827, 51918, 134498, 487432, 2048000};
constexpr std::array<uint16_t, 19> kGainCdf = {0,     2,     4,     6,     8,     10,    12,
                                               14,    16,    1172,  11119, 29411, 51699, 64445,
                                               65527, 65529, 65531, 65533, 65535};

/// cos(pi * lag * (bin + 0.5) / 120) for the lower bins. Odd lags change sign in the mirrored ones.
constexpr auto kCosinesQ9 = [] {
  std::array<std::array<int16_t, kHalfBins>, kLags> table{};
  for (int lag = 0; lag < kLags; ++lag) {
    table[lag] = MakeRoundedTable<int16_t, kHalfBins>([lag](double bin) {
      // A cosine is a sine a quarter turn on. The largest argument is 6 * 59.5 / 240 + 0.25, or
      // about 1.74, so taking off one turn is enough.
      const double turns = lag * (bin + 0.5) / (2 * kEnvelopeBins) + 0.25;
      return 512 * SineOfTurns(turns > 1 ? turns - 1 : turns);
    });
  }
  return table;
}();

/// Finds the cell of a value, walking from the likeliest.
int CellOf(int32_t value, std::span<const int32_t> boundaries, int cell) {
  while (cell > 0 && value < boundaries[cell]) --cell;
  while (value > boundaries[cell + 1]) ++cell;
  // The upward walk has no check of its own, so the last boundary must be at least as large as any
  // value. A value on a boundary stays in the cell nearer the start: from cell 5, 4663 stays in 5
  // and 13612 stops in 6.
  return cell;
}

int64_t ShiftLeft(int64_t value, int shift) {
  // Multiplying keeps negative values well defined; a negative shift rounds down.
  return shift >= 0 ? value * (int64_t{1} << shift) : value >> -shift;
}

struct Correlation {
  std::array<int32_t, kLags> values;
  int shift;  ///< To the left, which has brought lag 0 to 13 bits.
};

Correlation Correlate(const BinPowers& powers) {
  // Starting lag 0 at 2 keeps it positive for silence, where the shift below becomes 11 and the
  // value 4096.
  std::array<int64_t, kLags> sums = {2};
  for (int bin = 0; bin < kHalfBins; ++bin) {
    const int64_t mirror = powers[kEnvelopeBins - 1 - bin];
    // A bin and its mirror share the cosine of even lags and have opposite ones for odd lags, so
    // their sum and difference serve all lags with half the table.
    const std::array<int64_t, 2> evenAndOdd = {RoundingShiftRight(powers[bin] + mirror, 5),
                                               RoundingShiftRight(powers[bin] - mirror, 5)};
    for (int lag = 0; lag < kLags; ++lag) {
      sums[lag] += RoundingShiftRight(kCosinesQ9[lag][bin] * evenAndOdd[lag % 2], 9);
    }
  }

  Correlation correlation{};
  // A sum of 1000000 has 20 bits, so the shift is -7 and lag 0 becomes 7812.
  correlation.shift = 13 - static_cast<int>(std::bit_width(static_cast<uint64_t>(sums[0])));
  for (int lag = 0; lag < kLags; ++lag) {
    correlation.values[lag] = SaturateTo<int32_t>(ShiftLeft(sums[lag], correlation.shift));
  }
  return correlation;
}

ReflectionsQ15 ReflectionsOf(const Correlation& correlation) {
  ReflectionsQ15 reflections{};
  KavrelSpl_AutocorrToReflection(correlation.values.data(), kEnvelopeOrder, reflections.data());
  return reflections;
}

PolynomialQ12 PolynomialOf(const std::array<int, kEnvelopeOrder>& cells) {
  ReflectionsQ15 reflections;
  for (int i = 0; i < kEnvelopeOrder; ++i) reflections[i] = kEnvelopeTables.levelsQ15[i][cells[i]];
  PolynomialQ12 polynomial{};
  KavrelSpl_ReflectionToLpc(reflections.data(), kEnvelopeOrder, polynomial.data());
  return polynomial;
}

int32_t ResidualEnergy(const PolynomialQ12& a, const Correlation& correlation) {
  int64_t energy = 0;
  for (int i = 0; i < kLags; ++i) {
    for (int j = 0; j < kLags; ++j) {
      // The two Q12 factors less 12 bits of shifts leave the energy 4096 times too large, and
      // Correlate has divided by 32, so the result is 128 times the residual power summed over the
      // bins.
      const int64_t term = int64_t{a[j]} * correlation.values[std::abs(i - j)];
      energy += RoundingShiftRight(a[i] * RoundingShiftRight(term, 9), 3);
    }
  }
  // Undoes the normalisation of Correlate. The floor of 1 keeps Fit from dividing by zero.
  return std::max(SaturateTo<int32_t>(ShiftLeft(energy, -correlation.shift)), 1);
}

/// The cosine series of gain * |A|^2. Lag 0 is raised by 1/64, which keeps the sum above zero.
std::array<int64_t, kLags> InverseSeries(const PolynomialQ12& a, int64_t gain) {
  std::array<int64_t, kLags> series{};
  for (int lag = 0; lag < kLags; ++lag) {
    int64_t sum = 0;
    for (int i = 0; i + lag < kLags; ++i) sum += a[i] * a[i + lag];
    // The other lags count twice in a cosine series, so lag 0 is shifted by one bit more. For A =
    // 1 the sum is 2^24 and the weight 260, which is 256 raised by 1/64.
    const int64_t weight =
        lag == 0 ? RoundingShiftRight((sum >> 6) * 65, 16) : RoundingShiftRight(sum, 15);
    series[lag] = lag > 0 && gain > 400000 ? RoundingShiftRight(weight * (gain >> 3), 6)
                                           : RoundingShiftRight(weight * gain, 9);
  }
  return series;
}

}  // namespace

ReflectionsQ15 FitReflections(const BinPowers& powers) { return ReflectionsOf(Correlate(powers)); }

int ReflectionCell(int16_t reflectionQ15) {
  return CellOf(reflectionQ15, kReflectionBoundariesQ15, kCentreCell);
}

CodedEnvelope CodedEnvelope::Fit(const BinPowers& powers) {
  const Correlation correlation = Correlate(powers);
  CodedEnvelope coded;
  std::ranges::transform(ReflectionsOf(correlation), coded.cells.begin(), ReflectionCell);
  // The energy is that of the rounded polynomial, so the gain makes up for what rounding the
  // reflections has cost.
  const int32_t energy = ResidualEnergy(PolynomialOf(coded.cells), correlation);
  coded.gainIndex =
      CellOf(KavrelSpl_DivQ31(kEnvelopeBins, energy), kGainBoundaries, kUsualGainIndex);
  return coded;
}

InversePowers CodedEnvelope::Inverse() const {
  const auto series = InverseSeries(PolynomialOf(cells), kGains[gainIndex]);
  const int norm = KavrelSpl_NormInt32(SaturateTo<int32_t>(series[series[1] != 0 ? 1 : 2]));
  // Large odd terms lose low bits before the cosines and get the shift back after the sum. With a
  // norm of 6 the shift is 3; from 9 on nothing is lost.
  const int oddShift = std::max(9 - norm, 0);

  InversePowers inverse;
  for (int bin = 0; bin < kHalfBins; ++bin) {
    // A cosine of 1 is 512 in Q9, and 512 >> 2 is 128, hence the shift of 7.
    int64_t even = ShiftLeft(series[0], 7);
    int64_t odd = 0;
    for (int lag = 1; lag < kLags; lag += 2) {
      odd += RoundingShiftRight(kCosinesQ9[lag][bin] * (series[lag] >> oddShift), 2);
      even += RoundingShiftRight(kCosinesQ9[lag + 1][bin] * series[lag + 1], 2);
    }
    odd = ShiftLeft(odd, oddShift);
    inverse[bin] = SaturateTo<int32_t>(even + odd);
    inverse[kEnvelopeBins - 1 - bin] = SaturateTo<int32_t>(even - odd);
  }
  return inverse;
}

void CodedEnvelope::Write(XunoBitstream& stream) const {
  for (int i = 0; i < kEnvelopeOrder; ++i) stream.Write(cells[i], kEnvelopeTables.cdfs[i]);
  stream.Write(gainIndex, kGainCdf);
}

bool CodedEnvelope::Read(XunoBitstreamReader& stream) {
  for (int i = 0; i < kEnvelopeOrder; ++i) {
    const auto cell = stream.ReadFrom(kCentreCell, kEnvelopeTables.cdfs[i]);
    if (!cell) return false;
    cells[i] = *cell;
  }
  const auto index = stream.ReadFrom(kUsualGainIndex, kGainCdf);
  // A failed read leaves a valid index, though cells may already have changed.
  gainIndex = index.value_or(0);
  return index.has_value();
}

// Newton's method, from the neighbouring bin's root.
Envelope EnvelopeOf(const InversePowers& inverse) {
  // The limit is needed for the loop to end: for a square of 8 the root goes from 2 to 3 and back
  // to 2 without settling.
  constexpr int kMaxSteps = 12;
  const auto magnitude = [](int64_t value) {
    return static_cast<uint32_t>(std::max<int64_t>(std::abs(value), 1));
  };

  Envelope envelope;
  // For 1000000, of 20 bits, the guess is 1024 and the first step already gives 1000.
  uint32_t guess = 1u << (KavrelSpl_BitLength(magnitude(inverse[0])) / 2);
  for (int bin = 0; bin < kEnvelopeBins; ++bin) {
    const uint32_t square = magnitude(inverse[bin]);
    uint32_t root = (guess + square / guess) >> 1;
    for (int step = 1; step < kMaxSteps && root != guess; ++step) {
      guess = root;
      root = (guess + square / guess) >> 1;
    }
    // A step from a far too small guess overshoots and then only about halves each time, so the
    // limit can leave a root above 16 bits.
    envelope[bin] = static_cast<uint16_t>(std::min<uint32_t>(root, UINT16_MAX));
  }
  return envelope;
}

}  // namespace kavrel::xuno
