// Brings an I420 frame to a wanted size.
#pragma once

#include <cstdint>

#include "video_coding/video_frame.h"

namespace kavrel {

class FrameScaler {
 public:
  /// Resizes the frame in place when the sizes differ by a factor of 2, 3 or 4 in both directions.
  /// Any other ratio leaves it as it is and still returns 0, so callers that need the size check
  /// it. -1, with the frame unchanged, for an empty or short frame, a zero size, or sizes whose
  /// chroma planes do not divide by the factor.
  [[nodiscard]] static int32_t ResizeFrameIfNeeded(VideoFrame& videoFrame, uint32_t outWidth,
                                                   uint32_t outHeight);
};

}  // namespace kavrel
