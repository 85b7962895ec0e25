#include <cstddef>

#include "signal_processing/fixed_point.h"
#include "signal_processing/resampling/converter_stages.h"

namespace kavrel {
namespace {

constexpr int kCoefficientBits = 14;

// Rounds a negative value up, so that the sections' rounding errors die out in silence.
constexpr SampleQ15 ShiftTowardZero(SampleQ15 value) {
  return (value >> kCoefficientBits) - (value >> 63);
}

// Three all-pass sections y = x' + c * (x - y'), where x' and y' are the previous input and output.
template <int C1, int C2, int C3>
SampleQ15 FilterBranch(BranchState& delay, SampleQ15 x) {
  const SampleQ15 y1 = delay[0] + C1 * RoundingShiftRight(x - delay[1], kCoefficientBits);
  const SampleQ15 y2 = delay[1] + C2 * ShiftTowardZero(y1 - delay[2]);
  const SampleQ15 y3 = delay[2] + C3 * ShiftTowardZero(y2 - delay[3]);
  delay = {x, y1, y2, y3};
  return y3;
}

// The second branch lags the first by half of one of its samples.
SampleQ15 Branch1(BranchState& delay, SampleQ15 x) {
  return FilterBranch<821, 6110, 12382>(delay, x);
}
SampleQ15 Branch2(BranchState& delay, SampleQ15 x) {
  return FilterBranch<3050, 9368, 15063>(delay, x);
}

// Runs step(i, first, second) for i < count on copies of two branch states. Copies cannot alias
// the signal, so they stay in registers.
template <typename Step>
void RunBranchPair(BranchState* state, ptrdiff_t count, Step step) {
  BranchState second = state[0];
  BranchState first = state[1];
  for (ptrdiff_t i = 0; i < count; ++i) step(i, first, second);
  state[0] = second;
  state[1] = first;
}

// One output of the half-band low-pass, at sample scale, from two consecutive inputs.
SampleQ15 Lowpass(BranchState& first, BranchState& second, SampleQ15 earlier, SampleQ15 later) {
  return ((Branch2(second, earlier) >> 1) + (Branch1(first, later) >> 1)) >> 15;
}

}  // namespace

void KavrelSpl_UpBy2Int16ToInt32(const int16_t* in, int length, int32_t* out, BranchState* state) {
  RunBranchPair(state, length, [=](ptrdiff_t i, BranchState& first, BranchState& second) {
    const SampleQ15 x = ToSampleQ15(in[i]);
    out[2 * i] = static_cast<int32_t>(Branch1(first, x) >> 15);
    out[2 * i + 1] = static_cast<int32_t>(Branch2(second, x) >> 15);
  });
}

void KavrelSpl_UpBy2Int32ToInt16(const SampleQ15* in, int length, int16_t* out,
                                 BranchState* state) {
  RunBranchPair(state, length, [=](ptrdiff_t i, BranchState& first, BranchState& second) {
    out[2 * i] = SaturateTo<int16_t>(Branch1(first, in[i]) >> 15);
    out[2 * i + 1] = SaturateTo<int16_t>(Branch2(second, in[i]) >> 15);
  });
}

void KavrelSpl_DownBy2Int32ToInt16(const SampleQ15* in, int length, int16_t* out,
                                   BranchState* state) {
  RunBranchPair(state, length / 2, [=](ptrdiff_t i, BranchState& first, BranchState& second) {
    out[i] = SaturateTo<int16_t>(Lowpass(first, second, in[2 * i], in[2 * i + 1]));
  });
}

// Two halving filters, one sample apart, give the even and the odd outputs.
void KavrelSpl_LowpassBy2Int16ToInt32(const int16_t* in, int length, int32_t* out,
                                      BranchState* state) {
  // The last input of the previous block is still in the branch that took it.
  SampleQ15 previous = state[3][0];
  RunBranchPair(state, length / 2, [&](ptrdiff_t i, BranchState& first, BranchState& second) {
    out[2 * i] = static_cast<int32_t>(Lowpass(first, second, previous, ToSampleQ15(in[2 * i])));
    previous = ToSampleQ15(in[2 * i + 1]);
  });
  RunBranchPair(state + 2, length / 2, [=](ptrdiff_t i, BranchState& first, BranchState& second) {
    out[2 * i + 1] = static_cast<int32_t>(
        Lowpass(first, second, ToSampleQ15(in[2 * i]), ToSampleQ15(in[2 * i + 1])));
  });
}

}  // namespace kavrel
