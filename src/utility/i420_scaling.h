// Resizes an I420 picture in its own buffer by a fixed ratio. Averages truncate.
//
// Each function returns -1, with the buffer untouched, for a size it cannot handle or a buffer that
// is too small for that size. None of them changes the frame's length, width or height.
#pragma once

#include <cstdint>

#include "video_coding/video_frame.h"

namespace kavrel {

struct PictureSize {
  uint32_t width = 0;
  uint32_t height = 0;

  bool operator==(const PictureSize&) const = default;
};

/// Averages each 2 x 2 block. Width and height must be multiples of 4.
[[nodiscard]] int32_t DownscaleI420ByTwo(PictureSize size, VideoFrame& frame, PictureSize& newSize);

/// Averages the top-left 2 x 2 of each 3 x 3 block. Width and height must be even and at least 6,
/// and a third of the height even. An odd third of the width is raised by one column.
[[nodiscard]] int32_t DownscaleI420ByThree(PictureSize size, VideoFrame& frame,
                                           PictureSize& newSize);

/// Interpolates a new pixel above and to the left of each. Width and height must be even.
[[nodiscard]] int32_t UpscaleI420ByTwo(PictureSize size, VideoFrame& frame, PictureSize& newSize);

/// Interpolates a new row and column inside each pair. Width and height must be multiples of 4.
[[nodiscard]] int32_t UpscaleI420ByThreeHalves(PictureSize size, VideoFrame& frame,
                                               PictureSize& newSize);

/// Grows the frame's buffer to hold a picture of `size`, keeping its contents.
[[nodiscard]] bool GrowFrameBuffer(PictureSize size, VideoFrame& frame);

}  // namespace kavrel
