// What the voice activity detector measures: the levels of a frame in six bands of 8 kHz audio.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavrel::vad {

/// The band edges are 80, 250, 500, 1000, 2000, 3000 and 4000 Hz. The split at 2000 Hz mirrors the
/// upper half, so band 5 is the one below 3000 Hz and band 4 the one above.
inline constexpr size_t kBands = 6;

/// Frame lengths at 8 kHz.
inline constexpr size_t kSamplesPer10Ms = 80;
inline constexpr size_t kMaxFrameSamples = 3 * kSamplesPer10Ms;

/// A frame with no more total energy than this is too quiet to be judged or learnt from.
inline constexpr int kSilentEnergy = 10;

struct Features {
  std::array<int16_t, kBands> levelDbQ4{};
  int totalEnergy = 0;  ///< Counted only until it exceeds kSilentEnergy.
};

using HalvingState = std::array<int32_t, 2>;

struct SplitState {
  int16_t upper = 0;
  int16_t lower = 0;
};

struct HighpassState {
  int16_t x1 = 0;
  int16_t x2 = 0;
  int16_t y1 = 0;
  int16_t y2 = 0;
};

struct FilterBankState {
  std::array<SplitState, kBands - 1> splits;
  HighpassState highpass;
};

/// Halves the rate with a cheap filter and returns the part of `out` it wrote. May run in place.
std::span<int16_t> KavrelVad_HalveRate(std::span<const int16_t> in, std::span<int16_t> out,
                                       HalvingState& state);

/// Measures a frame of 80, 160 or 240 samples.
Features KavrelVad_SubbandFeatures(std::span<const int16_t> frame, FilterBankState& state);

}  // namespace kavrel::vad
