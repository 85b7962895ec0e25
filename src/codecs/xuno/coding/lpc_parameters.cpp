/*
 * Converts whitening filters to flat arrays of log-area ratios and log gains, and back. The arrays
 * have no markers, so each pair of functions relies on the same layout. For the upper band the
 * polynomials come first, from UpperFiltersFrom, and SetLogGains then fills in the gains.
 */
#include "codecs/xuno/coding/lpc_parameters.h"

#include "codecs/xuno/dsp/reflection.h"

namespace kavrel::xuno {
namespace {

constexpr size_t kLarsPerSubBlock = kLowOrder + kHighOrder;
constexpr int kSubBlocksPerVector16 = 4;

/// A sub-block's place among the vectors. At 12 kHz they belong to the first and last sub-blocks;
/// at 16 kHz to the previous frame's last, and then to every fourth.
double VectorPosition(Bandwidth bandwidth, int subBlock) {
  return bandwidth == Bandwidth::k12kHz ? subBlock / (kSubBlocks - 1.0)
                                        : (subBlock + 1.0) / kSubBlocksPerVector16;
}

}  // namespace

ParameterValues LarsOf(const LowerBandFilters& filters) {
  ParameterValues lars{};
  for (int k = 0; k < kSubBlocks; ++k) {
    const auto subBlock = std::span(lars).subspan(k * kLarsPerSubBlock);
    PolynomialToLars(filters.low[k].polynomial, subBlock);
    PolynomialToLars(filters.high[k].polynomial, subBlock.subspan(kLowOrder));
  }
  return lars;
}

// The gains alternate, low half-band then high, and must be above 0 for the logarithm.
ParameterValues LogGainsOf(const LowerBandFilters& filters) {
  ParameterValues logGains{};
  for (int k = 0; k < kSubBlocks; ++k) {
    logGains[2 * k] = std::log(filters.low[k].gain);
    logGains[2 * k + 1] = std::log(filters.high[k].gain);
  }
  return logGains;
}

LowerBandFilters LowerFiltersFrom(const ParameterValues& lars, const ParameterValues& logGains) {
  LowerBandFilters filters;
  for (int k = 0; k < kSubBlocks; ++k) {
    const auto subBlock = std::span(lars).subspan(k * kLarsPerSubBlock);
    filters.low[k] = {std::exp(logGains[2 * k]), LarsToPolynomial<kLowOrder>(subBlock)};
    filters.high[k] = {std::exp(logGains[2 * k + 1]),
                       LarsToPolynomial<kHighOrder>(subBlock.subspan(kLowOrder))};
  }
  return filters;
}

UpperBandFilters UpperFiltersFrom(const ParameterValues& lars, Bandwidth bandwidth) {
  UpperBandFilters filters;
  // At 12 kHz only the first half is filled in.
  for (int k = 0; k < UpperHalves(bandwidth) * kSubBlocks; ++k) {
    const double position = VectorPosition(bandwidth, k);
    // Rounding up and stepping back makes a whole position the end of a pair, not the start of the
    // next, so the last sub-block needs no vector beyond the last. At 16 kHz sub-block 3 is at 1.0
    // and takes vector 1 with full weight from pair 0; sub-block 4, at 1.25, starts from vector 1.
    const int from = std::max(static_cast<int>(std::ceil(position)) - 1, 0);
    const auto pair = std::span(lars).subspan(from * kUpperOrder);
    UpperLars between;
    for (size_t i = 0; i < kUpperOrder; ++i) {
      // Log-area ratios can be blended freely, as any finite value stands for a stable filter;
      // blended polynomial coefficients give no such guarantee.
      between[i] = std::lerp(pair[i], pair[kUpperOrder + i], position - from);
    }
    filters[k / kSubBlocks][k % kSubBlocks].polynomial = LarsToPolynomial<kUpperOrder>(between);
  }
  return filters;
}

ParameterValues LogGainsOf(const WhiteningFilters<kUpperOrder>& filters) {
  ParameterValues logGains{};
  for (int k = 0; k < kSubBlocks; ++k) logGains[k] = std::log(filters[k].gain);
  return logGains;
}

void SetLogGains(const ParameterValues& logGains, WhiteningFilters<kUpperOrder>& filters) {
  for (int k = 0; k < kSubBlocks; ++k) filters[k].gain = std::exp(logGains[k]);
}

void ScaleLogGains(ParameterValues& logGains, double factor) {
  // A factor of 0.5 adds -0.693 to every log gain.
  const double shift = std::log(factor);
  for (double& logGain : logGains) logGain += shift;
}

TransformCode::Symbols RequantizeScaled(const TransformCode& code,
                                        const TransformCode::Symbols& gains, double factor) {
  // Starts from the quantised gains, so the original ones need not be kept.
  ParameterValues logGains = code.Reconstruct(gains);
  ScaleLogGains(logGains, factor);
  return code.Quantize(logGains);
}

}  // namespace kavrel::xuno
