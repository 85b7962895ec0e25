/*
 * Runs a second-order recursive high-pass filter over samples in place, with one design for the
 * input and one for the output. The last two inputs and outputs stay in HighpassState, so each
 * stream needs its own state and its blocks in order.
 */
#include "codecs/ilbc/highpass.h"

namespace kavrel::ilbc {
namespace {

struct Design {
  std::array<int32_t, 3> numeratorQ12;
  std::array<int32_t, 2> feedbackQ12;
  int outputShift;  ///< 12 would be unity gain.
};

// A shift of 13 halves the signal on its way in, and 11 doubles it on its way out.
constexpr Design kInput{{3798, -7596, 3798}, {7807, -3733}, 13};
constexpr Design kOutput{{3849, -7699, 3849}, {7918, -3833}, 11};

void Filter(const Design& design, HighpassState& state, std::span<int16_t> samples) {
  const auto [b0, b1, b2] = design.numeratorQ12;
  const auto [a1, a2] = design.feedbackQ12;
  auto [x1, x2] = state.inputs;
  auto [y1, y2] = state.outputsQ15;
  for (int16_t& sample : samples) {
    // The past outputs are split into two parts to keep the products within 32 bits. Their sum is
    // in Q11, hence the doubling below.
    const int32_t feedback = ((a1 * y1.low + a2 * y2.low) >> 15) + a1 * y1.hi + a2 * y2.hi;
    const int32_t sumQ12 = 2 * feedback + b0 * sample + b1 * x1 + b2 * x2;
    x2 = x1;
    x1 = sample;
    y2 = y1;
    // Times 8 takes Q12 to Q15, which can exceed 32 bits, so it is widened first and then clamped.
    y1 = HiLow::Split(SaturateTo<int32_t>(int64_t{sumQ12} * 8));
    sample = SaturateTo<int16_t>(RoundingShiftRight(sumQ12, design.outputShift));
  }
  state = {{x1, x2}, {y1, y2}};
}

}  // namespace

void KavrelIlbc_InputHighpass(HighpassState& state, std::span<int16_t> samples) {
  Filter(kInput, state, samples);
}

void KavrelIlbc_OutputHighpass(HighpassState& state, std::span<int16_t> samples) {
  Filter(kOutput, state, samples);
}

}  // namespace kavrel::ilbc
