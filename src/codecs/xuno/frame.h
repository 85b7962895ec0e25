// The sizes and signal types that all stages of the codec share. A frame is 30 ms of one 16 kHz
// band; the filter bank cuts it into two half-bands at 8 kHz.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kavrel::xuno {

inline constexpr int kSamplesPerMs = 16;
inline constexpr int kBlockSamples = 160;
inline constexpr int kFrameSamples = 480;
inline constexpr int kLongPacketSamples = 2 * kFrameSamples;
inline constexpr int kHalfBandSamples = 240;
inline constexpr int kLookahead = 24;  ///< The delay of the filter bank, in half-band samples.

/// The linear-prediction model changes every 5 ms of a half-band, the pitch every 7.5 ms.
inline constexpr int kSubBlocks = 6;
inline constexpr int kSubBlockSamples = kHalfBandSamples / kSubBlocks;
inline constexpr int kPitchSubFrames = 4;
inline constexpr int kPitchSubFrameSamples = kHalfBandSamples / kPitchSubFrames;

inline constexpr size_t kLowOrder = 12;   ///< 0 to 4 kHz.
inline constexpr size_t kHighOrder = 6;   ///< 4 to 8 kHz.
inline constexpr size_t kUpperOrder = 4;  ///< Above 8 kHz.

/// The highest audio frequency that is coded. The two wider ones add an upper band.
enum class Bandwidth { k8kHz, k12kHz, k16kHz };

using Block = std::array<float, kBlockSamples>;
using Frame = std::array<float, kFrameSamples>;
using FloatHalfBand = std::array<float, kHalfBandSamples>;
using HalfBand = std::array<double, kHalfBandSamples>;
using HalfBandWithLookahead = std::array<double, kHalfBandSamples + kLookahead>;

/// A prediction-error filter, with its leading 1.
template <size_t Order>
using Polynomial = std::array<double, Order + 1>;

/// Turns one sub-block into a white signal whose quantiser step is 1.
template <size_t Order>
struct WhiteningFilter {
  double gain = 1;
  Polynomial<Order> polynomial{1};
};

template <size_t Order>
using WhiteningFilters = std::array<WhiteningFilter<Order>, kSubBlocks>;

using PitchLags = std::array<double, kPitchSubFrames>;  ///< In half-band samples.
using PitchGains = std::array<double, kPitchSubFrames>;
using PitchGainsQ12 = std::array<int16_t, kPitchSubFrames>;

/// Bins 0..119 belong to the first of two signals, bins 239 down to 120 to the second.
template <typename Value>
struct SpectrumOf {
  std::array<Value, kHalfBandSamples> re{};
  std::array<Value, kHalfBandSamples> im{};
};
using SpectrumQ7 = SpectrumOf<int16_t>;
using Spectrum = SpectrumOf<double>;

/// The nearest integer, ties to even. The value must fit.
inline int Nearest(double value) { return static_cast<int>(std::lrint(value)); }

/// The nearest integer in low..high.
inline int NearestWithin(double value, int low, int high) {
  return Nearest(std::clamp<double>(value, low, high));
}

}  // namespace kavrel::xuno
