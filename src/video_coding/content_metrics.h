// What an application has measured in a picture, for the choice of picture size and frame rate.
#pragma once

#include <cstdint>

namespace kavrel {

struct ContentMetrics {
  float motionMagnitude = 0;
  float zeroMotionShare = 0;  ///< of the picture's area
  float spatialError = 0;     ///< of spatial prediction: overall, horizontal and vertical
  float spatialErrorH = 0;
  float spatialErrorV = 0;
  float motionError = 0;  ///< of motion prediction
  float motionHorizontality = 0;
  float motionClusterSpread = 0;
  uint32_t sourceWidth = 0;  ///< what the source gives when nothing is reduced
  uint32_t sourceHeight = 0;
  uint32_t sourceFrameRate = 0;
  bool contentChange = false;
};

}  // namespace kavrel
