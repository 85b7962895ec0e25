// Halving and doubling the rate of 16-bit audio, and splitting it into two bands. Each is a
// polyphase IIR filter: two branches of three first-order all-pass sections. The caller owns the
// states, which start as zeros and carry one stream from call to call. Outputs saturate.
#pragma once

#include <array>
#include <cstdint>

namespace kavrel {

/// Both branches of a halving or doubling filter.
using HalfBandState = std::array<int32_t, 8>;

/// One branch of the band split or merge.
using QmfFilterState = std::array<int32_t, 6>;

/// The samples of each band in 10 ms of 32 kHz audio.
inline constexpr int kQmfBandSamples = 160;

/// Writes length / 2 samples; an odd last sample is ignored. `state` is a HalfBandState's data.
void KavrelSpl_DownsampleBy2(const int16_t* in, int length, int16_t* out, int32_t* state);

/// Writes 2 * length samples. `state` is a HalfBandState's data.
void KavrelSpl_UpsampleBy2(const int16_t* in, int length, int16_t* out, int32_t* state);

/// Splits 320 samples into 160 of the lower half of the spectrum and 160 of the upper half
/// (mirrored). Each state is a QmfFilterState's data.
void KavrelSpl_SplitBandsQmf(const int16_t* in, int16_t* low, int16_t* high, int32_t* stateOdd,
                             int32_t* stateEven);

/// Joins two bands of 160 samples into 320. Each state is a QmfFilterState's data.
void KavrelSpl_MergeBandsQmf(const int16_t* low, const int16_t* high, int16_t* out,
                             int32_t* stateSum, int32_t* stateDiff);

/// One branch of the split or merge: three all-pass sections with the given Q16 coefficients.
/// `data` is the input and is left holding the output of the second section.
void KavrelSpl_AllPassQmfChain(int32_t* data, int length, int32_t* out,
                               const uint16_t* coefficientsQ16, int32_t* state);

}  // namespace kavrel
