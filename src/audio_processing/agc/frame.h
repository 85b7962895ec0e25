// The audio that the gain control works on.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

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

/// The lowest and the highest sample, eight at a time as far as they go.
inline std::pair<int32_t, int32_t> Extremes(std::span<const int16_t> samples) {
  size_t i = 0;
  __m128i lowest = _mm_set1_epi16(INT16_MAX);
  __m128i highest = _mm_set1_epi16(INT16_MIN);
  for (; i + 8 <= samples.size(); i += 8) {
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&samples[i]));
    lowest = _mm_min_epi16(lowest, eight);
    highest = _mm_max_epi16(highest, eight);
  }
  // Folds the eight lanes into one: halves, then quarters, then pairs.
  lowest = _mm_min_epi16(lowest, _mm_shuffle_epi32(lowest, _MM_SHUFFLE(1, 0, 3, 2)));
  highest = _mm_max_epi16(highest, _mm_shuffle_epi32(highest, _MM_SHUFFLE(1, 0, 3, 2)));
  lowest = _mm_min_epi16(lowest, _mm_shuffle_epi32(lowest, _MM_SHUFFLE(2, 3, 0, 1)));
  highest = _mm_max_epi16(highest, _mm_shuffle_epi32(highest, _MM_SHUFFLE(2, 3, 0, 1)));
  lowest = _mm_min_epi16(lowest, _mm_shufflelo_epi16(lowest, _MM_SHUFFLE(2, 3, 0, 1)));
  highest = _mm_max_epi16(highest, _mm_shufflelo_epi16(highest, _MM_SHUFFLE(2, 3, 0, 1)));
  int32_t low = static_cast<int16_t>(_mm_cvtsi128_si32(lowest));
  int32_t high = static_cast<int16_t>(_mm_cvtsi128_si32(highest));
  for (; i < samples.size(); ++i) {
    low = std::min<int32_t>(low, samples[i]);
    high = std::max<int32_t>(high, samples[i]);
  }
  return {low, high};
}

/// The largest square is that of the lowest sample or of the highest.
inline PeakSquares MeasurePeaks(std::span<const int16_t> frame) {
  PeakSquares peaks{};
  for (size_t block = 0; block < kBlocksPerFrame; ++block) {
    const auto [low, high] = Extremes(BlockOf(frame, block));
    peaks[block] = std::max(low * low, high * high);
  }
  return peaks;
}

}  // namespace kavrel::agc
