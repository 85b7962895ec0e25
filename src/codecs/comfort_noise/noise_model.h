// A description of noise, and its form on the wire: the silence descriptor of RFC 3389.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "codecs/comfort_noise/comfort_noise.h"

namespace kavrel::cng {

using ReflectionQ15 = std::array<int16_t, kCngMaxOrder>;

struct NoiseModel {
  int32_t energy = 0;  ///< Mean square of a sample.
  ReflectionQ15 reflectionCoefficients{};
};

/// The level byte counts decibels below full scale; a reader knows none beyond this.
inline constexpr uint8_t kQuietestLevel = 93;

/// Writes the level and as many coefficients, at most 12, as fill `sid`.
void WriteSid(const NoiseModel& model, std::span<uint8_t> sid);

/// Reads a SID that is not empty. Missing coefficients are 0, and those past the 12th are ignored.
NoiseModel ReadSid(std::span<const uint8_t> sid);

/// Moves the coefficients toward a target: each becomes a weighted sum of both.
void Blend(ReflectionQ15& current, int16_t currentWeightQ15, const ReflectionQ15& target,
           int16_t targetWeightQ15);

}  // namespace kavrel::cng
