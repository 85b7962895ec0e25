// The noise suppressor's view of one frame.
#pragma once

#include <array>
#include <cstddef>
#include <numeric>

namespace kavrel::ns {

inline constexpr size_t kMaxFftSize = 256;
inline constexpr size_t kMaxBins = kMaxFftSize / 2 + 1;

inline constexpr float kEpsilon = 0.0001F;  ///< Keeps a divisor away from zero.

/// The quantile estimate needs this many frames to settle; a parametric model helps over the first.
inline constexpr int kSettlingFrames = 200;
inline constexpr int kStartupFrames = 50;

/// At 8000 Hz only the first 65 values are in use.
using Bins = std::array<float, kMaxBins>;

constexpr Bins FilledBins(float value) {
  Bins bins{};
  bins.fill(value);
  return bins;
}

struct Spectrum {
  /// The mean of `values` over the bins in use.
  float Mean(const Bins& values) const {
    return std::accumulate(values.begin(), values.begin() + size, 0.0F) / static_cast<float>(size);
  }

  int index = 0;  ///< Of the frame, counting no further than just past kSettlingFrames.
  size_t size = 0;
  Bins magnitudes{};  ///< Plus 1, so that none is 0.
  Bins logMagnitudes{};
  float meanMagnitude = 0;
  float meanPower = 0;
};

}  // namespace kavrel::ns
