// FIR and all-pole filters with Q12 coefficients. Outputs are rounded and saturated.
#pragma once

#include <cstdint>

namespace kavrel {

/// out[i] = the sum of b[j] * in[i - j]. The numCoeffs - 1 samples in front of `in` are the
/// history.
void KavrelSpl_FilterMaQ12(const int16_t* in, int16_t* out, const int16_t* b, int numCoeffs,
                           int length);

/// out[i] = a[0] * in[i] - the sum of a[j] * out[i - j] for j >= 1. The numCoeffs - 1 samples in
/// front of `out` are the history. May run in place.
void KavrelSpl_FilterArQ12(const int16_t* in, int16_t* out, const int16_t* a, int numCoeffs,
                           int length);

/// out[k] = the sum of b[j] * in[delay + k * factor - j], which may reach in front of `in`.
/// Returns 0, or -1 with nothing written when the input is too short for the last output.
[[nodiscard]] int KavrelSpl_DownsampleFir(const int16_t* in, int inLength, int16_t* out,
                                          int outLength, const int16_t* b, int numCoeffs,
                                          int factor, int delay);

/// An all-pole filter (a[0] counts as 1) that feeds its rounding errors back, so that quiet signals
/// keep their shape: the exact output is outHigh + outLow / 4096. The states hold the last
/// stateLength >= orderPlusOne - 1 values of both, the newest last. Returns the length.
int KavrelSpl_FilterAr(const int16_t* a, int orderPlusOne, const int16_t* in, int length,
                       int16_t* stateHigh, int stateLength, int16_t* stateLow, int16_t* outHigh,
                       int16_t* outLow);

}  // namespace kavrel
