// The audio that the gain control works on.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavrel::agc {

inline constexpr size_t kBlocksPerFrame = 10;  ///< A block is 1 ms.
inline constexpr size_t kNarrowbandFrameSamples = 80;
inline constexpr size_t kWidebandFrameSamples = 160;

/// The high band is empty below 32000 Hz.
struct Bands {
  Bands Slice(size_t offset, size_t count) const {
    return {low.subspan(offset, count), high.empty() ? high : high.subspan(offset, count)};
  }

  std::span<int16_t> low;
  std::span<int16_t> high;
};

/// One millisecond of a 10 ms frame.
template <typename Sample>
std::span<Sample> BlockOf(std::span<Sample> frame, size_t block) {
  const size_t length = frame.size() / kBlocksPerFrame;
  return frame.subspan(block * length, length);
}

/// The largest squared sample of each block of a 10 ms frame.
using PeakSquares = std::array<int32_t, kBlocksPerFrame>;

inline PeakSquares MeasurePeaks(std::span<const int16_t> frame) {
  PeakSquares peaks{};
  for (size_t block = 0; block < kBlocksPerFrame; ++block) {
    for (const int32_t sample : BlockOf(frame, block)) {
      peaks[block] = std::max(peaks[block], sample * sample);
    }
  }
  return peaks;
}

}  // namespace kavrel::agc
