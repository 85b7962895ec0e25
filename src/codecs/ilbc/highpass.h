// The second-order high-pass filters at the two ends of the codec (RFC 3951, 3.1 and 4.8).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "signal_processing/arithmetic.h"

namespace kavrel::ilbc {

/// The newest value first.
struct HighpassState {
  std::array<int16_t, 2> inputs{};
  std::array<HiLow, 2> outputsQ15{};
};

/// Cuts at 90 Hz and halves the amplitude, which leaves headroom for the prediction filters.
void KavrelIlbc_InputHighpass(HighpassState& state, std::span<int16_t> samples);

/// Cuts at 65 Hz and doubles the amplitude.
void KavrelIlbc_OutputHighpass(HighpassState& state, std::span<int16_t> samples);

}  // namespace kavrel::ilbc
