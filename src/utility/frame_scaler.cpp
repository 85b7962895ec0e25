/*
 * Brings an I420 frame to a wanted size with one or two fixed scaling steps. ResizeFrameIfNeeded
 * looks for the recipe that maps the frame's size exactly to the target, and Resize runs its steps
 * in the frame's own buffer before it updates width, height and length. Without a matching recipe,
 * as for equal sizes, the frame stays as it is.
 */
#include "utility/frame_scaler.h"

#include <array>

#include "utility/i420_scaling.h"

namespace kavrel {
namespace {

using Scaler = int32_t (*)(PictureSize size, VideoFrame& frame, PictureSize& newSize);

struct Recipe {
  uint64_t numerator;
  uint64_t denominator;
  Scaler first;
  Scaler second;

  bool Maps(PictureSize from, PictureSize to) const {
    // Cross-multiplying in 64 bits avoids both rounding and overflow: 640 to 320 matches 1/2
    // because 640 * 1 == 320 * 2.
    return from.width * numerator == to.width * denominator &&
           from.height * numerator == to.height * denominator;
  }
};

constexpr std::array<Recipe, 6> kRecipes{{
    {1, 2, DownscaleI420ByTwo, nullptr},
    {1, 3, DownscaleI420ByThree, nullptr},
    {1, 4, DownscaleI420ByTwo, DownscaleI420ByTwo},
    {2, 1, UpscaleI420ByTwo, nullptr},
    {3, 1, UpscaleI420ByTwo, UpscaleI420ByThreeHalves},
    {4, 1, UpscaleI420ByTwo, UpscaleI420ByTwo},
}};

bool IsEven(PictureSize size) { return size.width % 2 == 0 && size.height % 2 == 0; }

int32_t Resize(const Recipe& recipe, VideoFrame& frame, PictureSize target) {
  PictureSize size{frame.width, frame.height};
  // Once these hold, a second step cannot refuse and leave the picture half resized.
  if (!IsEven(size) || !IsEven(target) ||
      frame.buffer.Length() < I420Length(size.width, size.height) ||
      !GrowFrameBuffer(target, frame)) {
    return -1;
  }
  // Each step takes the size by value and overwrites the same variable, so the second starts where
  // the first ended: for a factor of 3, 320 becomes 640 and then 960.
  for (const Scaler step : {recipe.first, recipe.second}) {
    if (step != nullptr && step(size, frame, size) != 0) {
      return -1;
    }
  }
  frame.width = size.width;
  frame.height = size.height;
  static_cast<void>(frame.buffer.SetLength(I420Length(size.width, size.height)));  // Grown above.
  return 0;
}

}  // namespace

int32_t FrameScaler::ResizeFrameIfNeeded(VideoFrame& videoFrame, uint32_t outWidth,
                                         uint32_t outHeight) {
  if (videoFrame.buffer.Empty() || videoFrame.width == 0 || videoFrame.height == 0 ||
      outWidth == 0 || outHeight == 0) {
    return -1;
  }
  const PictureSize target{outWidth, outHeight};
  for (const Recipe& recipe : kRecipes) {
    if (recipe.Maps({videoFrame.width, videoFrame.height}, target)) {
      return Resize(recipe, videoFrame, target);
    }
  }
  return 0;
}

}  // namespace kavrel
