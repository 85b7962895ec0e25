#include <cstddef>

#include "signal_processing/fixed_point.h"
#include "signal_processing/resampling/converter_stages.h"
#include "signal_processing/resampling/lowpass_sse2.h"

namespace kavrel {
namespace {

// Rounds a negative value up, so that the sections' rounding errors die out in silence.
constexpr SampleQ15 ShiftTowardZero(SampleQ15 value) {
  return (value >> kBranchCoefficientBits) - (value >> 63);
}

// Three all-pass sections y = x' + c * (x - y'), where x' and y' are the previous input and output.
inline SampleQ15 FilterBranch(const std::array<int16_t, 3>& c, BranchState& delay, SampleQ15 x) {
  const SampleQ15 y1 = delay[0] + c[0] * RoundingShiftRight(x - delay[1], kBranchCoefficientBits);
  const SampleQ15 y2 = delay[1] + c[1] * ShiftTowardZero(y1 - delay[2]);
  const SampleQ15 y3 = delay[2] + c[2] * ShiftTowardZero(y2 - delay[3]);
  delay = {x, y1, y2, y3};
  return y3;
}

// Runs step(i, first, second) for i < count on copies of two branch states. Copies cannot alias
// the signal, so they stay in registers. Two steps a turn let the compiler rename the delays in
// place of moving each one down the line.
template <typename Step>
void RunBranchPair(BranchState* state, ptrdiff_t count, Step step) {
  BranchState second = state[0];
  BranchState first = state[1];
  ptrdiff_t i = 0;
  for (; i + 1 < count; i += 2) {
    step(i, first, second);
    step(i + 1, first, second);
  }
  if (i < count) step(i, first, second);
  state[0] = second;
  state[1] = first;
}

// One output of the half-band low-pass, at sample scale, from two consecutive inputs.
inline SampleQ15 Lowpass(BranchState& first, BranchState& second, SampleQ15 earlier,
                         SampleQ15 later) {
  return ((FilterBranch(kBranch2Q14, second, earlier) >> 1) +
          (FilterBranch(kBranch1Q14, first, later) >> 1)) >>
         15;
}

}  // namespace

void KavrelSpl_UpBy2Int16ToInt32(const int16_t* in, int length, int32_t* out, BranchState* state) {
  RunBranchPair(state, length, [=](ptrdiff_t i, BranchState& first, BranchState& second) {
    const SampleQ15 x = ToSampleQ15(in[i]);
    out[2 * i] = static_cast<int32_t>(FilterBranch(kBranch1Q14, first, x) >> 15);
    out[2 * i + 1] = static_cast<int32_t>(FilterBranch(kBranch2Q14, second, x) >> 15);
  });
}

void KavrelSpl_UpBy2Int32ToInt16(const SampleQ15* in, int length, int16_t* out,
                                 BranchState* state) {
  RunBranchPair(state, length, [=](ptrdiff_t i, BranchState& first, BranchState& second) {
    out[2 * i] = SaturateTo<int16_t>(FilterBranch(kBranch1Q14, first, in[i]) >> 15);
    out[2 * i + 1] = SaturateTo<int16_t>(FilterBranch(kBranch2Q14, second, in[i]) >> 15);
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
  // Nearly all audio can take the faster way.
  if (LowpassWithinFullScale(in, length, out, state)) return;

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
