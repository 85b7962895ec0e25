// Energies, gains, ramps and cross-fades.
#pragma once

#include <cstdint>

#include "jitter_buffer/signal/speech_buffer.h"

namespace kavrel::tesva {

inline constexpr int kUnityQ14 = 1 << 14;

/// The sum of a[i] * b[i] over the length of `a`.
int64_t Dot(ConstSamples a, ConstSamples b);
inline int64_t Energy(ConstSamples signal) { return Dot(signal, signal); }

/// The square root in Q8, good to 15 bits; 0 for a value that is not positive.
int64_t SqrtQ8(int64_t value);

/// How alike two signals of one length are, from 0 to 1. Silence is like nothing.
int SimilarityQ14(ConstSamples a, ConstSamples b);

/// The gain that brings energy `from` down to `to`; 1 if it is no higher.
int AttenuationQ14(int64_t from, int64_t to);

/// For a gain of up to 2.
void Scale(Samples signal, int gainQ14);

/// Applies a gain that starts at `gainQ14` and changes by `slopeQ20` a sample, staying between 0
/// and 1. Returns the gain for the next sample.
int Ramp(Samples signal, int gainQ14, int slopeQ20);

/// Fills `out`, which may be either input, moving `stepQ15` further from `from` to `to` with each
/// sample.
void CrossFade(ConstSamples from, ConstSamples to, Samples out, int stepQ15);

/// The same with the step that arrives just after the last sample.
void CrossFade(ConstSamples from, ConstSamples to, Samples out);

/// Fills `out` with repetitions of `period`.
void Tile(ConstSamples period, Samples out);

}  // namespace kavrel::tesva
