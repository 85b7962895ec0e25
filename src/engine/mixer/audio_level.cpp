/*
 * Holds the highest peak over eleven blocks, then publishes it raw and as a level, and carries a
 * reduced peak into the next round so that the reading falls gradually.
 */
#include "engine/mixer/audio_level.h"

#include <algorithm>
#include <array>

#include "signal_processing/vector_search.h"

namespace kavrel::engine {
namespace {

constexpr int kBlocksPerReading = 11;
constexpr int kQuietestAudiblePeak = 251;

constexpr std::array<int8_t, 33> kLevelByThousands = {0, 1, 2, 3, 4, 4, 5, 5, 5, 5, 6,
                                                      6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8,
                                                      9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};

// A peak of 600 divides to 0 and is raised to index 1, so it still shows; 32767 gives 32, the last
// index.
int LevelOf(int peak) {
  return peak < kQuietestAudiblePeak ? 0 : kLevelByThousands[std::max(peak / 1000, 1)];
}

}  // namespace

void AudioLevel::ComputeLevel(std::span<const int16_t> samples) {
  int peak =
      std::max<int>(_peak, KavrelSpl_MaxAbsInt16(samples.data(), static_cast<int>(samples.size())));
  if (++_blocks >= kBlocksPerReading) {
    _blocks = 0;
    _levelFullRange = peak;
    _level = LevelOf(peak);
    // With a shift of 2, a peak of 8000 goes on as 2000.
    peak >>= _decayShift;
  }
  _peak = peak;
}

void AudioLevel::Clear() {
  _peak = 0;
  _blocks = 0;
  _level = 0;
  _levelFullRange = 0;
}

}  // namespace kavrel::engine
