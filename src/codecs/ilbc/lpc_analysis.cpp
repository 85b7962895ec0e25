#include "codecs/ilbc/lpc_analysis.h"

#include <numbers>

#include "codecs/ilbc/vector_math.h"
#include "signal_processing/correlation.h"
#include "signal_processing/lpc.h"

namespace kavrel::ilbc {
namespace {

constexpr int kWindowLength = 240;
using Window = std::array<int16_t, kWindowLength>;  // Q15.

constexpr double Square(double x) { return x * x; }

// A Hann window, for the first set of a 30 ms frame.
constexpr Window kSymmetricWindow = MakeRoundedTable<int16_t, kWindowLength>(
    [](double i) { return INT16_MAX * Square(SineOfTurns((i + 1) / (2 * (kWindowLength + 1)))); });

// Rises slowly and falls fast, so that a frame's last set needs no look-ahead.
constexpr Window kAsymmetricWindow = MakeRoundedTable<int16_t, kWindowLength>([](double i) {
  constexpr int kRise = 220;
  constexpr int kFall = kWindowLength - kRise;
  return INT16_MAX * (i < kRise ? Square(SineOfTurns((i + 1) / (2 * (2 * kRise + 1))))
                                : SineOfTurns(0.25 + (i - kRise) / (4 * kFall)));
});

// Smooths the spectrum by 60 Hz and puts a noise floor 40 dB below it.
constexpr auto kLagWindowQ30 = MakeRoundedTable<int32_t, kOrder + 1>([](double lag) {
  const double spread = 2 * std::numbers::pi * 60 * lag / 8000;
  return (lag == 0 ? 1.0001 : Exponential(-0.5 * Square(spread))) * (1 << 30);
});

// Multiplying by these draws a polynomial's roots toward the origin, which widens its peaks.
constexpr Polynomial kAnalysisChirpQ14 = MakeGeometricTable<int16_t, kOrder + 1>(kUnityQ14, 0.9);
constexpr Polynomial kWeightingChirpQ14 =
    MakeGeometricTable<int16_t, kOrder + 1>(kUnityQ14, 0.4222);

void ExpandBandwidth(Polynomial& polynomial, const Polynomial& chirpQ14) {
  for (int i = 0; i <= kOrder; ++i) {
    polynomial[i] = static_cast<int16_t>(RoundingShiftRight(polynomial[i] * chirpQ14[i], 14));
  }
}

std::array<int32_t, kOrder + 1> SmoothedAutocorrelation(const int16_t* speech,
                                                        const Window& window) {
  std::array<int32_t, kWindowLength> products;
  for (int i = 0; i < kWindowLength; ++i) products[i] = speech[i] * window[i];
  std::array<int16_t, kWindowLength> windowed;
  Normalize(products.data(), kWindowLength, windowed.data());

  std::array<int32_t, kOrder + 1> correlation;
  int scale = 0;
  KavrelSpl_AutoCorrelation(windowed.data(), kWindowLength, kOrder, correlation.data(), &scale);

  // One bit stays free for the noise floor.
  const int shift = 31 - KavrelSpl_NormInt32(correlation[0]);
  for (int i = 0; i <= kOrder; ++i) {
    correlation[i] = static_cast<int32_t>(int64_t{correlation[i]} * kLagWindowQ30[i] >> shift);
  }
  return correlation;
}

// Silence, and a spectrum too sharp for the recursion, count as flat.
std::optional<Lsf> Analyse(const int16_t* speech, const Window& window) {
  const auto correlation = SmoothedAutocorrelation(speech, window);
  Polynomial polynomial = kFlatPolynomial;
  if (correlation[0] > 0) {
    std::array<int16_t, kOrder> reflection;
    // A refusal leaves the flat polynomial.
    static_cast<void>(
        KavrelSpl_LevinsonDurbin(correlation.data(), polynomial.data(), reflection.data(), kOrder));
  }
  ExpandBandwidth(polynomial, kAnalysisChirpQ14);
  return PolynomialToLsf(polynomial);
}

}  // namespace

LpcFilters KavrelIlbc_AnalyseAndQuantizeLpc(const Mode& mode, LpcAnalysisState& state,
                                            FrameParameters& parameters) {
  LsfSets sets{};
  for (int i = 0; i < mode.lsfSets; ++i) {
    const auto lsf =
        i + 1 < mode.lsfSets
            ? Analyse(state.speech.data(), kSymmetricWindow)
            : Analyse(std::span(state.speech).last(kWindowLength).data(), kAsymmetricWindow);
    sets[i] = lsf.value_or(state.previousLsf);
    parameters.lsf[i] = QuantizeLsf(sets[i]);
  }

  LpcFilters filters{.quantized = KavrelIlbc_InterpolateLsfForDecoding(mode, parameters,
                                                                       state.previousQuantizedLsf),
                     .weighting = InterpolateLsf(mode, sets, state.previousLsf)};
  for (Polynomial& polynomial : filters.weighting) ExpandBandwidth(polynomial, kWeightingChirpQ14);
  return filters;
}

}  // namespace kavrel::ilbc
