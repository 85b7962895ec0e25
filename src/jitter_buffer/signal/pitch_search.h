// The search for the offset at which two signals match. It runs on copies at 4 kHz, where pitch is
// still plain and the work is small, and refines its result to the full rate.
#pragma once

#include <cstdint>
#include <span>

#include "jitter_buffer/signal/speech_buffer.h"

namespace kavrel::tesva {

/// Pitch periods are sought from 2.5 ms on, which is this many samples at 4 kHz.
inline constexpr int kMinLagAt4kHz = 10;

/// Full-rate samples per sample at 4 kHz.
constexpr int Decimation(SampleRate rate) { return 2 * rate.Mult(); }

/// The input that DownsampleTo4kHz needs for `count` samples.
int DownsamplerInputLength(int count, SampleRate rate);

/// What `in` is too short for becomes 0.
void DownsampleTo4kHz(ConstSamples in, Samples out, SampleRate rate);

/// out[i] matches `pattern` against `signal` from sample `start + i * step` on. All of `out` share
/// one scale, chosen against overflow.
void Correlate(ConstSamples pattern, ConstSamples signal, int start, int step,
               std::span<int32_t> out);

struct Peak {
  int offset = 0;  ///< From the first value of the correlation, in full-rate samples.
  int64_t height = 0;
};

/// Finds the highest peak and clears its neighbourhood, so that the next call finds another.
Peak TakePeak(std::span<int32_t> correlation, SampleRate rate);

struct Distortion {
  int lag = 0;
  int32_t sum = 0;  ///< Of absolute differences.
};

/// The lag at which the last `length` samples of `signal` differ least from those that much
/// earlier.
Distortion MinDistortion(ConstSamples signal, int length, int minLag, int maxLag);

}  // namespace kavrel::tesva
