// The gain control's speech detector: how far a frame's level stands above the long-term level.
#pragma once

#include <cstdint>
#include <span>

#include "signal_processing/resampling/half_band.h"

namespace kavrel::agc {

/// The running statistics of a log level, which is in Q10 and rises by 2 with each 3 dB.
struct LevelStatistics {
  int32_t meanQ10 = 15 << 10;
  int32_t meanSquareQ8 = 500 << 8;
  int32_t deviationQ10 = 0;
};

struct ActivityDetector {
  HalfBandState decimator{};
  int32_t highPass = 0;
  int32_t frames = 3;       ///< The weight of the long-term statistics; stops at 250.
  int32_t logRatioQ10 = 0;  ///< Of speech to silence, -2..2.
  LevelStatistics longTerm;
  LevelStatistics shortTerm;
};

/// Takes 10 ms (80 or 160 samples) and returns the new log ratio.
int32_t KavrelAgc_DetectActivity(ActivityDetector& detector, std::span<const int16_t> frame);

}  // namespace kavrel::agc
