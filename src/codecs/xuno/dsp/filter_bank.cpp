/*
 * Splits a 16 kHz frame into two bands at half the rate and joins two such bands again. The split
 * runs a high-pass over the frame, then sends the odd and the even samples through separate
 * all-pass branches, whose half sum and half difference are the low and the high band. Joining
 * swaps the branch factors, so that each sample has met both sets, and a backward pass in the
 * split cancels that combined phase in advance. The filters carry on from frame to frame through
 * the state structs, so frames must come in order and each stream needs its own state.
 */
#include "codecs/xuno/dsp/filter_bank.h"

#include "codecs/xuno/dsp/filters.h"

namespace kavrel::xuno {
namespace {

// c1 and c2 are the numerator's coefficients less a1 and a2. For the input filter that makes the
// first -1.94896 - 0.05102 = -1.99998 and the second almost 1, which puts both zeros next to zero
// frequency.
struct SecondOrderSection {
  double a1, a2, c1, c2;
};

constexpr SecondOrderSection kInputHighPass = {-1.9489595890045166, 0.9498451352119446,
                                               -0.051018260419368744, 0.05015483871102333};
constexpr std::array<SecondOrderSection, 2> kOutputHighPass = {{
    {-1.9970104694366455, 0.9971420168876648, 0.017010493203997612, -0.017042044550180435},
    {-1.9864529371261597, 0.9867243766784668, 0.006452945061028004, -0.00662435544654727},
}};

/// The sections of both branches: the phase of splitting and joining together.
constexpr std::array<float, 4> kCompositeFactors = {0.0347f, 0.1544f, 0.3826f, 0.744f};

struct ChannelFilter {
  int phase;  ///< 1 takes the odd samples, 0 the even ones.
  std::array<float, 2> factors;

  /// The backward pass rings on into samples that have been sent already. This adds what that tail
  /// would have left in the forward filter.
  std::array<std::array<float, 4>, 2> backwardToForward;
};

constexpr ChannelFilter kOddChannel = {
    1,
    kUpperBranchFactors<float>,
    {{{-0.001586785074f, 0.001271578134f, -0.001048056758f, 0.0008483724669f},
      {0.001344679855f, -0.001077565481f, 0.0008881479152f, -0.0007189307362f}}}};
constexpr ChannelFilter kEvenChannel = {
    0,
    kLowerBranchFactors<float>,
    {{{-0.001706860377f, 0.001367801102f, -0.001127365278f, 0.0009125705692f},
      {0.001030942774f, -0.000826150761f, 0.0006809275365f, -0.0005511916825f}}}};

void Filter(Frame& signal, const SecondOrderSection& section, std::array<float, 2>& state) {
  double newer = state[0];
  double older = state[1];
  for (float& sample : signal) {
    const double x = sample;
    sample = static_cast<float>(x + section.c1 * newer + section.c2 * older);
    const double next = x - section.a2 * older - section.a1 * newer;
    older = newer;
    newer = next;
  }
  // The recursion runs in double and is rounded to float only here, between calls.
  state = {static_cast<float>(newer), static_cast<float>(older)};
}

struct ChannelOutput {
  FloatHalfBand equalised;
  FloatHalfBand lookahead;
};

/// Runs the composite filter backwards in time, which cancels the phase of the two forward passes.
FloatHalfBand Equalise(const FloatHalfBand& samples, const ChannelFilter& filter,
                       XunoSplitState::Channel& state) {
  std::array<float, kHalfBandSamples + kLookahead> reversed;
  std::reverse_copy(samples.begin(), samples.end(), reversed.begin());
  std::copy(state.heldSamples.begin(), state.heldSamples.end(), reversed.end() - kLookahead);
  // Has to follow the copy above, which still needs the previous frame's samples. The ones kept
  // now are the newest of this frame and are first output with the next.
  std::copy_n(reversed.begin(), kLookahead, state.heldSamples.begin());

  // Nothing newer than this frame is known, so the pass starts from zero. Its first kLookahead
  // results, the nearest to that start, are dropped at the end.
  std::array<float, 4> backward{};
  KavrelXuno_AllPassCascade(std::span(reversed).first(kHalfBandSamples), kCompositeFactors,
                            backward);
  // Belongs between the two passes, while the tail stems from the new samples alone. The held
  // samples had their effect on earlier output in the previous frame's pass and would count twice
  // after the second one.
  for (size_t k = 0; k < state.forward.size(); ++k) {
    for (size_t n = 0; n < backward.size(); ++n) {
      state.forward[k] += filter.backwardToForward[k][n] * backward[n];
    }
  }
  KavrelXuno_AllPassCascade(std::span(reversed).last(kLookahead), kCompositeFactors, backward);

  FloatHalfBand equalised;
  std::reverse_copy(reversed.begin() + kLookahead, reversed.end(), equalised.begin());
  return equalised;
}

ChannelOutput FilterChannel(const Frame& in, const ChannelFilter& filter,
                            XunoSplitState::Channel& state) {
  FloatHalfBand samples;
  for (int k = 0; k < kHalfBandSamples; ++k) samples[k] = in[2 * k + filter.phase];

  // Equalise comes first because it corrects state.forward, from which the cascade on the next
  // line continues.
  ChannelOutput out{Equalise(samples, filter, state), samples};
  KavrelXuno_AllPassCascade(out.equalised, filter.factors, state.forward);
  KavrelXuno_AllPassCascade(out.lookahead, filter.factors, state.lookaheadPath);
  return out;
}

}  // namespace

SplitFrame KavrelXuno_SplitBands(std::span<const float, kFrameSamples> in, XunoSplitState& state) {
  Frame signal;
  std::copy(in.begin(), in.end(), signal.begin());
  Filter(signal, kInputHighPass, state.highPass);
  const ChannelOutput odd = FilterChannel(signal, kOddChannel, state.odd);
  const ChannelOutput even = FilterChannel(signal, kEvenChannel, state.even);

  SplitFrame split;
  for (int k = 0; k < kHalfBandSamples; ++k) {
    // Joining gets the branches back as low + high and low - high: odd 3 and even 1 give the bands
    // 2 and 1, and from these 3 and 1 again.
    split.low[k] = 0.5f * (odd.equalised[k] + even.equalised[k]);
    split.high[k] = 0.5f * (odd.equalised[k] - even.equalised[k]);
    split.lowLookahead[k] = 0.5f * (odd.lookahead[k] + even.lookahead[k]);
    split.highLookahead[k] = 0.5f * (odd.lookahead[k] - even.lookahead[k]);
  }
  return split;
}

Frame KavrelXuno_CombineBands(const FloatHalfBand& low, const FloatHalfBand& high,
                              XunoCombineState& state) {
  Frame out;
  for (int k = 0; k < kHalfBandSamples; ++k) {
    // The difference is the even branch, which had the lower factors in the split and gets the
    // upper ones here; the sum is the odd branch, with the reverse. Only this pairing matches
    // kCompositeFactors.
    out[2 * k] = AllPassStep(low[k] - high[k], kUpperBranchFactors<float>, state.difference);
    out[2 * k + 1] = AllPassStep(low[k] + high[k], kLowerBranchFactors<float>, state.sum);
  }
  for (size_t stage = 0; stage < kOutputHighPass.size(); ++stage) {
    Filter(out, kOutputHighPass[stage], state.highPass[stage]);
  }
  return out;
}

}  // namespace kavrel::xuno
