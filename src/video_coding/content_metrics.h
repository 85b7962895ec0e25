// What an application may tell the video coding module about each picture, so that it can choose
// between a smaller picture and a lower frame rate when the channel is too narrow.
#pragma once

#include <cstdint>

namespace kavrel {

struct ContentMetrics {
  float motionMagnitude = 0;
  float zeroMotionShare = 0;  ///< share of the picture without motion, 0 to 1
  float spatialError = 0;     ///< error of spatial prediction: a measure of texture
  float spatialErrorH = 0;
  float spatialErrorV = 0;
  float motionError = 0;
  float motionHorizontality = 0;
  float motionClusterSpread = 0;
  uint32_t sourceWidth = 0;  ///< the source's own size and rate, before any reduction
  uint32_t sourceHeight = 0;
  uint32_t sourceFrameRate = 0;
  bool contentChanged = false;
};

}  // namespace kavrel
