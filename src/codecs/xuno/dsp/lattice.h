// The normalised lattice filters that whiten a band and colour it again. Unlike a direct form, they
// take a change of coefficients every 5 ms without a transient, and still invert each other.
#pragma once

#include <span>

#include "codecs/xuno/dsp/reflection.h"
#include "codecs/xuno/frame.h"

namespace kavrel::xuno {

/// The last backward value of each stage.
template <size_t Order>
struct LatticeState {
  // Entry k waits here until stage k reads it one sample later. The additional entry takes the
  // output of the last stage.
  std::array<float, Order + 1> backward{};
};

/// Each stage is a rotation, whose sine is the reflection coefficient.
template <size_t Order>
struct LatticeStages {
  std::array<float, Order> sines;
  std::array<float, Order> cosines;
  float gain;  ///< The filter's own, times all the cosines.
};

template <size_t Order>
LatticeStages<Order> KavrelXuno_DirectToLattice(const WhiteningFilter<Order>& filter) {
  LatticeStages<Order> stages{
      StepDown<float>(filter.polynomial), {}, static_cast<float>(filter.gain)};
  for (size_t k = 0; k < Order; ++k) {
    // Needs a sine strictly between -1 and 1. Otherwise the cosine is zero or not a number, and
    // the analysis divides by it.
    stages.cosines[k] = std::sqrt(1 - stages.sines[k] * stages.sines[k]);
    // Each analysis stage scales its values by 1 / cosine. The product of the cosines takes that
    // out again, so that only the filter's own gain is left.
    stages.gain *= stages.cosines[k];
  }
  return stages;
}

// Takes a whole block through one stage before the next, which works because a stage depends only
// on the output of the one before it. The state runs on across blocks although the coefficients
// change.
template <size_t Order>
HalfBand KavrelXuno_LatticeAnalysis(LatticeState<Order>& state,
                                    std::span<const float, kHalfBandSamples> in,
                                    const WhiteningFilters<Order>& filters) {
  HalfBand out;
  for (int block = 0; block < kSubBlocks; ++block) {
    const LatticeStages<Order> stages = KavrelXuno_DirectToLattice(filters[block]);
    std::array<float, kSubBlockSamples> forward;
    std::copy_n(in.begin() + block * kSubBlockSamples, kSubBlockSamples, forward.begin());
    auto backward = forward;

    for (size_t k = 0; k < Order; ++k) {
      std::array<float, kSubBlockSamples> delayed;
      delayed[0] = state.backward[k];
      std::copy(backward.begin(), backward.end() - 1, delayed.begin() + 1);
      // Must be saved before the stage overwrites `backward`, since the next block starts with it
      // as the delayed value.
      state.backward[k] = backward.back();

      const float sine = stages.sines[k];
      const float cosine = stages.cosines[k];
      const float secant = 1 / cosine;
      for (int n = 0; n < kSubBlockSamples; ++n) {
        // With sine 0.6, cosine 0.8, forward 1 and delayed 0.5, forward becomes 1.25 * 1.3 =
        // 1.625. The next line uses this new value: 0.4 + 0.975 = 1.375.
        forward[n] = secant * (forward[n] + sine * delayed[n]);
        backward[n] = cosine * delayed[n] + sine * forward[n];
      }
    }
    state.backward[Order] = backward.back();
    for (int n = 0; n < kSubBlockSamples; ++n) {
      out[block * kSubBlockSamples + n] = stages.gain * forward[n];
    }
  }
  return out;
}

// Undoes the analysis if it gets the same filters for the same blocks and starts from a matching
// state. Each output feeds back into the first stage, so it must go sample by sample.
template <size_t Order>
FloatHalfBand KavrelXuno_LatticeSynthesis(LatticeState<Order>& state, const HalfBand& in,
                                          const WhiteningFilters<Order>& filters) {
  FloatHalfBand out;
  auto backward = state.backward;
  for (int block = 0; block < kSubBlocks; ++block) {
    const LatticeStages<Order> stages = KavrelXuno_DirectToLattice(filters[block]);
    const float inverseGain = 1 / stages.gain;
    for (int n = block * kSubBlockSamples; n < (block + 1) * kSubBlockSamples; ++n) {
      float forward = static_cast<float>(in[n]) * inverseGain;
      // From the last stage to the first, so that backward[k] is read before the next round
      // replaces it and still belongs to the previous sample.
      for (size_t k = Order; k-- > 0;) {
        // Comes before forward is replaced, as it needs the incoming value. In the example above,
        // 1.625 and 0.5 give 1.375 here, and the next line recovers 1.3 - 0.3 = 1.
        backward[k + 1] = stages.sines[k] * forward + stages.cosines[k] * backward[k];
        forward = stages.cosines[k] * forward - stages.sines[k] * backward[k];
      }
      out[n] = backward[0] = forward;
    }
  }
  state.backward = backward;
  return out;
}

}  // namespace kavrel::xuno
