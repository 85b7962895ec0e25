// Follows the noise floor of one band: the smallest levels of the last 100 frames, smoothed.
#pragma once

#include <array>
#include <cstdint>

namespace kavrel::vad {

struct MinimumTracker {
  static constexpr int16_t kVacantDbQ4 = 10000;
  static constexpr int16_t kInitialFloorDbQ4 = 1600;

  struct Entry {
    int16_t levelDbQ4 = kVacantDbQ4;
    int16_t ageFrames = 0;
  };

  std::array<Entry, 16> smallest;  ///< In rising order.
  int16_t floorDbQ4 = kInitialFloorDbQ4;
  int frames = 0;  ///< Counted only as far as it matters.
};

/// Takes the band's level in one frame and returns the floor.
int16_t KavrelVad_TrackSubbandMinimum(int16_t levelDbQ4, MinimumTracker& tracker);

}  // namespace kavrel::vad
