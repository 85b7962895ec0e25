// The stages from which the block converters are built. Between stages a signal is either at
// sample scale in 32 bits or in Q15. Neither is limited to the range of a 16-bit sample: the
// filters overshoot on clipped audio, and only the last stage of a converter saturates.
#pragma once

#include <array>
#include <cstdint>

namespace kavrel {

/// Q15 audio overshooting to twice full scale no longer fits 32 bits, nor do the differences inside
/// an all-pass section well before that.
using SampleQ15 = int64_t;

/// The previous input of three all-pass sections in cascade, then the previous output of each.
using BranchState = std::array<SampleQ15, 4>;

/// The sections' coefficients. The second branch lags the first by half of one of its samples.
inline constexpr int kBranchCoefficientBits = 14;
inline constexpr std::array<int16_t, 3> kBranch1Q14 = {821, 6110, 12382};
inline constexpr std::array<int16_t, 3> kBranch2Q14 = {3050, 9368, 15063};

// Half-band stages. `state` points to two branches, for the low-pass to four.

/// Doubles the rate: 16-bit samples to sample scale.
void KavrelSpl_UpBy2Int16ToInt32(const int16_t* in, int length, int32_t* out, BranchState* state);

/// Doubles the rate: Q15 to 16-bit samples.
void KavrelSpl_UpBy2Int32ToInt16(const SampleQ15* in, int length, int16_t* out, BranchState* state);

/// Halves the rate: Q15 to 16-bit samples.
void KavrelSpl_DownBy2Int32ToInt16(const SampleQ15* in, int length, int16_t* out,
                                   BranchState* state);

/// Removes the upper half of the spectrum at the same rate: an even number of 16-bit samples to
/// sample scale.
void KavrelSpl_LowpassBy2Int16ToInt32(const int16_t* in, int length, int32_t* out,
                                      BranchState* state);

/// Fractional stages: polyphase FIR filters from sample scale to Q15, named for the inputs and
/// outputs of one group. `in` starts with kFirHistory values from before the first group.
inline constexpr int kFirHistory = 8;

void KavrelSpl_Resample3To2Int32(const int32_t* in, SampleQ15* out, int groups);
void KavrelSpl_Resample4To3Int32(const int32_t* in, SampleQ15* out, int groups);
void KavrelSpl_Resample11To8Int32(const int32_t* in, SampleQ15* out, int groups);
void KavrelSpl_Resample16To11Int32(const int32_t* in, SampleQ15* out, int groups);

/// The 16:11 stage with 16-bit samples as its output.
void KavrelSpl_Resample16To11ToInt16(int16_t* out, const int32_t* in, int groups);

/// The phases of a symmetric filter come in mirrored pairs. These apply nine taps to forward[0..8]
/// and to backward[0..-8], giving Q15 or rounded, saturated samples.
using NineTapsQ15 = std::array<int16_t, 9>;
void KavrelSpl_DualDotProduct9Int32(const int32_t* forward, const int32_t* backward,
                                    const NineTapsQ15& taps, SampleQ15* outForward,
                                    SampleQ15* outBackward);
void KavrelSpl_DualDotProduct9ToInt16(const int32_t* forward, const int32_t* backward,
                                      const NineTapsQ15& taps, int16_t* outForward,
                                      int16_t* outBackward);

/// A sample in Q15. It carries half a unit, so that the shift which ends a converter rounds.
constexpr SampleQ15 ToSampleQ15(int32_t sample) { return SampleQ15{sample} * 32768 + 16384; }

}  // namespace kavrel
