// The whitening filters in the form in which they are quantised: log-area ratios and log gains.
#pragma once

#include "codecs/xuno/coding/transform_code.h"
#include "codecs/xuno/dsp/lpc_analysis.h"

namespace kavrel::xuno {

using ParameterValues = TransformCode::Values;

// The lower band. Each sub-block has the low half-band's values, then the high half-band's.

ParameterValues LarsOf(const LowerBandFilters& filters);
ParameterValues LogGainsOf(const LowerBandFilters& filters);
LowerBandFilters LowerFiltersFrom(const ParameterValues& lars, const ParameterValues& logGains);

// An upper band, whose frame is one run of 240 samples at 12 kHz and two at 16 kHz.

using UpperLars = std::array<double, kUpperOrder>;
using UpperBandFilters = std::array<WhiteningFilters<kUpperOrder>, 2>;

inline constexpr UpperLars kMeanUpperLars12 = {0.0375, 0.0945, -0.0111, 0.038};
inline constexpr UpperLars kMeanUpperLars16 = {0.455, 0.3647, 0.103, 0.1045};

constexpr int UpperHalves(Bandwidth bandwidth) { return bandwidth == Bandwidth::k16kHz ? 2 : 1; }

/// The polynomials of all sub-blocks, interpolated between two or four vectors.
UpperBandFilters UpperFiltersFrom(const ParameterValues& lars, Bandwidth bandwidth);

ParameterValues LogGainsOf(const WhiteningFilters<kUpperOrder>& filters);
void SetLogGains(const ParameterValues& logGains, WhiteningFilters<kUpperOrder>& filters);

/// Both multiply all gains by a positive factor.
void ScaleLogGains(ParameterValues& logGains, double factor);
TransformCode::Symbols RequantizeScaled(const TransformCode& code,
                                        const TransformCode::Symbols& gains, double factor);

}  // namespace kavrel::xuno
