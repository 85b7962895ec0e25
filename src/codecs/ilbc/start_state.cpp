#include "codecs/ilbc/start_state.h"

#include <numbers>

#include "codecs/ilbc/vector_math.h"
#include "signal_processing/correlation.h"
#include "signal_processing/vector_search.h"

namespace kavrel::ilbc {
namespace {

constexpr int16_t kPairWeights20MsQ11[] = {1843, 2048, 1843};
constexpr int16_t kPairWeights30MsQ11[] = {1638, 1843, 2048, 1843, 1638};

// The samples of a state are worked on in Q8.
constexpr int kStateBits = 8;
using State = std::array<int32_t, kMaxStateLength>;

constexpr double kLog10OfPeaks[] = {
    1.000085, 1.071695, 1.140395, 1.206868, 1.277188, 1.351503, 1.429380, 1.500727,
    1.569049, 1.639599, 1.707071, 1.781531, 1.840799, 1.901550, 1.956695, 2.006750,
    2.055474, 2.102787, 2.142819, 2.183592, 2.217962, 2.257177, 2.295739, 2.332967,
    2.369248, 2.402792, 2.435080, 2.468598, 2.503394, 2.539284, 2.572944, 2.605036,
    2.636331, 2.668939, 2.698780, 2.729101, 2.759786, 2.789834, 2.818679, 2.848074,
    2.877470, 2.906899, 2.936655, 2.967804, 3.000115, 3.033367, 3.066355, 3.104231,
    3.141499, 3.183012, 3.222952, 3.265433, 3.308441, 3.350823, 3.395275, 3.442793,
    3.490801, 3.542514, 3.604064, 3.666050, 3.740994, 3.830749, 3.938770, 4.101764};

// On the wire these are peaks at full amplitude, and ours is half of that. Without the halving we
// would understand ourselves but be 6 dB off with everyone else.
constexpr auto kPeaksQ8 = MakeRoundedTable<int32_t, std::size(kLog10OfPeaks)>([](double i) {
  const double peak = Exponential(std::numbers::ln10 * kLog10OfPeaks[static_cast<size_t>(i)]);
  return peak / 2 * (1 << kStateBits);
});

// The levels of a sample, on a scale where the peak is 4.5.
constexpr int32_t kPeakLevelQ11 = 9216;
constexpr auto kLevelsQ11 = ToFixed<11>(
    {-3.719849, -2.177490, -1.130005, -0.309692, 0.444214, 1.329712, 2.436279, 3.983887});

// The right shift after which no square of these samples has more than `bits`.
int ShiftForSquares(const int16_t* samples, int length, int bits) {
  const int32_t peak = PeakMagnitude(samples, length);
  return std::max(KavrelSpl_BitLength(peak * peak) - bits, 0);
}

int32_t Energy(const int16_t* samples, int length, int shift) {
  return KavrelSpl_DotProductScaled(samples, samples, length, shift);
}

// Spreads pitch pulses over the state with a circular all-pass filter, so that the samples suit one
// quantiser. Filtering the time-reversed result gathers them again.
State Disperse(const State& in, int length, const Polynomial& a) {
  std::array<int32_t, kOrder + 2 * kMaxStateLength> x{};
  std::array<int32_t, kOrder + 2 * kMaxStateLength> y{};
  std::copy_n(in.begin(), length, &x[kOrder]);
  for (int n = kOrder; n < kOrder + 2 * length; ++n) {
    int64_t sum = int64_t{a[0]} * x[n - kOrder];
    for (int j = kOrder; j > 0; --j) sum += a[j] * (int64_t{x[n - kOrder + j]} - y[n - j]);
    y[n] = SaturateTo<int32_t>(RoundingShiftRight(sum, 12));
  }

  State out{};
  for (int n = 0; n < length; ++n) {
    out[n] = KavrelSpl_AddSatInt32(y[kOrder + n], y[kOrder + length + n]);
  }
  return out;
}

// Nearest on a logarithmic scale, so the boundaries are geometric means.
uint8_t QuantizePeak(int64_t peakQ8) {
  uint8_t index = 0;
  while (index + 1u < kPeaksQ8.size() &&
         peakQ8 * peakQ8 > int64_t{kPeaksQ8[index]} * kPeaksQ8[index + 1]) {
    ++index;
  }
  return index;
}

// Each choice allows for what the earlier errors leave ringing in the weighting filter.
void QuantizeSamples(const Mode& mode, const State& state, const Polynomials& weighting,
                     FrameParameters& parameters) {
  const int position = parameters.StatePosition(mode);
  const int32_t peakQ8 = kPeaksQ8[parameters.stateScale];
  std::array<int16_t, kOrder + kMaxStateLength> errorsQ11{};
  for (int n = 0; n < mode.stateLength; ++n) {
    const Polynomial& a = weighting[(position + n) / kSubBlockLength];
    int64_t ringing = 0;
    for (int j = 1; j <= kOrder; ++j) ringing += a[j] * errorsQ11[kOrder + n - j];
    const int16_t wantedQ11 = SaturateTo<int16_t>(int64_t{state[n]} * kPeakLevelQ11 / peakQ8 -
                                                  RoundingShiftRight(ringing, 12));
    const uint8_t level = NearestIndex(kLevelsQ11, wantedQ11);
    parameters.stateSamples[n] = level;
    errorsQ11[kOrder + n] = static_cast<int16_t>(wantedQ11 - kLevelsQ11[level]);
  }
}

// That of the pair's first sub-block, wherever in the pair the state lies.
const Polynomial& DispersionPolynomial(const Polynomials& polynomials,
                                       const FrameParameters& parameters) {
  return polynomials[parameters.startPair - 1];
}

}  // namespace

uint8_t KavrelIlbc_ClassifyStart(const Mode& mode, const Block& residual) {
  constexpr int kIgnoredEdge = 2;
  const int pairs = mode.StartPairs();
  const int productShift = ShiftForSquares(residual.data(), mode.blockLength, 24);
  std::array<int32_t, kMaxSubBlocks - 1> energies{};
  for (int i = 0; i < pairs; ++i) {
    energies[i] = Energy(&residual[i * kSubBlockLength + kIgnoredEdge],
                         kPairLength - 2 * kIgnoredEdge, productShift);
  }

  const int16_t* weightsQ11 = &mode == &kMode20Ms ? kPairWeights20MsQ11 : kPairWeights30MsQ11;
  const int32_t largest = KavrelSpl_MaxInt32(energies.data(), pairs);
  const int energyShift = std::max(KavrelSpl_BitLength(largest) - 20, 0);
  for (int i = 0; i < pairs; ++i) energies[i] = (energies[i] >> energyShift) * weightsQ11[i];
  return static_cast<uint8_t>(KavrelSpl_IndexOfMaxInt32(energies.data(), pairs) + 1);
}

bool IsStateFirst(const Mode& mode, const Block& residual, int pairPosition) {
  const int16_t* pair = &residual[pairPosition];
  const int shift = ShiftForSquares(pair, kPairLength, 25);
  return Energy(pair, mode.stateLength, shift) >
         Energy(pair + mode.ShortSegmentLength(), mode.stateLength, shift);
}

void KavrelIlbc_QuantizeStartState(const Mode& mode, const Block& residual,
                                   const LpcFilters& filters, FrameParameters& parameters) {
  const int position = parameters.StatePosition(mode);
  State state{};
  for (int n = 0; n < mode.stateLength; ++n) state[n] = residual[position + n] << kStateBits;
  state = Disperse(state, mode.stateLength, DispersionPolynomial(filters.quantized, parameters));
  parameters.stateScale = QuantizePeak(KavrelSpl_MaxAbsInt32(state.data(), mode.stateLength));
  QuantizeSamples(mode, state, filters.weighting, parameters);
}

void KavrelIlbc_RebuildStartState(const Mode& mode, const FrameParameters& parameters,
                                  const Polynomials& polynomials, Block& excitation) {
  const int last = mode.stateLength - 1;
  const int64_t peakQ8 = kPeaksQ8[parameters.stateScale];
  State reversed{};
  for (int n = 0; n <= last; ++n) {
    reversed[last - n] =
        static_cast<int32_t>(peakQ8 * kLevelsQ11[parameters.stateSamples[n]] / kPeakLevelQ11);
  }
  reversed = Disperse(reversed, mode.stateLength, DispersionPolynomial(polynomials, parameters));

  const int position = parameters.StatePosition(mode);
  for (int n = 0; n <= last; ++n) {
    excitation[position + n] =
        SaturateTo<int16_t>(RoundingShiftRight<int64_t>(reversed[last - n], kStateBits));
  }
}

}  // namespace kavrel::ilbc
