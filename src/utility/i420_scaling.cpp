/*
 * Scales the three planes of an I420 picture within one buffer, each target pixel being the mean
 * of four source pixels. A tap function names the two source rows or columns behind a target
 * index, and Shrink or Enlarge applies it to both directions. The public functions check size and
 * buffer first, grow the buffer if the picture will grow, and only then touch pixels.
 */
#include "utility/i420_scaling.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace kavrel {
namespace {

struct Plane {
  uint8_t* pixels;
  size_t width;
  size_t height;

  uint8_t& At(size_t y, size_t x) const { return pixels[y * width + x]; }
};

/// The two source rows, or columns, whose mean gives one target row or column. They may be the
/// same.
struct Taps {
  size_t first;
  size_t second;
};

using TapFunction = Taps (*)(size_t target);

constexpr Taps HalvingTaps(size_t target) { return {2 * target, 2 * target + 1}; }

// Target 3 reads 9 and 10; source 11 is skipped.
constexpr Taps ThirdingTaps(size_t target) { return {3 * target, 3 * target + 1}; }

// Targets 0 to 4 read (0,0), (0,0), (0,1), (1,1) and (1,2): odd ones copy a source pixel, even
// ones lie between two. Target 0 has no earlier neighbour and needs its own case, as target - 1
// would wrap.
constexpr Taps DoublingTaps(size_t target) {
  return {target == 0 ? 0 : (target - 1) / 2, target / 2};
}

// Every two sources give three targets: 0, 1 and 2 read (0,0), (0,1) and (1,1), and target 3
// starts the next pair with (2,2).
constexpr Taps ThreeHalvesTaps(size_t target) {
  const size_t pair = target / 3 * 2;
  return {pair + target % 3 / 2, pair + (target % 3 + 1) / 2};
}

std::array<Plane, 3> Planes(uint8_t* picture, PictureSize size) {
  // Each chroma plane has a quarter of the luma's bytes. In a 4 x 4 picture they start at 16 and
  // 20.
  const size_t lumaBytes = size_t{size.width} * size.height;
  return {{{picture, size.width, size.height},
           {picture + lumaBytes, size.width / 2, size.height / 2},
           {picture + lumaBytes + lumaBytes / 4, size.width / 2, size.height / 2}}};
}

uint8_t Mean(const Plane& plane, Taps rows, Taps columns) {
  const int sum = plane.At(rows.first, columns.first) + plane.At(rows.first, columns.second) +
                  plane.At(rows.second, columns.first) + plane.At(rows.second, columns.second);
  return static_cast<uint8_t>(sum >> 2);
}

/// Works from the front, where a shrinking picture never overtakes the pixels still to be read.
template <TapFunction taps>
void Shrink(uint8_t* picture, PictureSize size, PictureSize newSize) {
  const auto from = Planes(picture, size);
  const auto to = Planes(picture, newSize);
  for (size_t plane = 0; plane < from.size(); ++plane) {
    // The column that rounds an odd width up has no right-hand neighbour to average with.
    const size_t lastColumn = from[plane].width - 1;
    for (size_t y = 0; y < to[plane].height; ++y) {
      for (size_t x = 0; x < to[plane].width; ++x) {
        // Shrinking a width of 10 by three gives 4 columns, and the last would read 9 and 10; the
        // clamp makes it read 9 twice.
        const Taps columns{std::min(taps(x).first, lastColumn),
                           std::min(taps(x).second, lastColumn)};
        to[plane].At(y, x) = Mean(from[plane], taps(y), columns);
      }
    }
  }
}

/// Works from the back, for the same reason.
template <TapFunction taps>
void Enlarge(uint8_t* picture, PictureSize size, PictureSize newSize) {
  const auto from = Planes(picture, size);
  const auto to = Planes(picture, newSize);
  // The last plane goes first because the larger luma plane will cover the old chroma: from 4 x 4
  // to 8 x 8 it fills bytes 0 to 63, while the old chroma lies at 16 to 23.
  for (size_t plane = from.size(); plane-- > 0;) {
    for (size_t y = to[plane].height; y-- > 0;) {
      for (size_t x = to[plane].width; x-- > 0;) {
        to[plane].At(y, x) = Mean(from[plane], taps(y), taps(x));
      }
    }
  }
}

bool Holds(const VideoFrame& frame, PictureSize size, uint32_t multiple) {
  // The order matters: the zero checks protect the division, and the division rejects oversized
  // dimensions before I420Length is computed from them.
  return size.width > 0 && size.height > 0 && size.width % multiple == 0 &&
         size.height % multiple == 0 && frame.buffer.Size() / size.width >= size.height &&
         frame.buffer.Size() >= I420Length(size.width, size.height);
}

}  // namespace

bool GrowFrameBuffer(PictureSize size, VideoFrame& frame) {
  return frame.buffer.Reserve(I420Length(size.width, size.height));
}

int32_t DownscaleI420ByTwo(PictureSize size, VideoFrame& frame, PictureSize& newSize) {
  // A multiple of 4 keeps the halved size even, so that its chroma planes divide exactly too.
  if (!Holds(frame, size, 4)) {
    return -1;
  }
  newSize = {size.width / 2, size.height / 2};
  Shrink<HalvingTaps>(frame.buffer.Storage().data(), size, newSize);
  return 0;
}

int32_t DownscaleI420ByThree(PictureSize size, VideoFrame& frame, PictureSize& newSize) {
  if (!Holds(frame, size, 2) || size.width < 6 || size.height < 6 || size.height / 3 % 2 != 0) {
    return -1;
  }
  newSize = {size.width / 3 + size.width / 3 % 2, size.height / 3};
  Shrink<ThirdingTaps>(frame.buffer.Storage().data(), size, newSize);
  return 0;
}

int32_t UpscaleI420ByTwo(PictureSize size, VideoFrame& frame, PictureSize& newSize) {
  const PictureSize doubled{size.width * 2, size.height * 2};
  if (!Holds(frame, size, 2) || !GrowFrameBuffer(doubled, frame)) {
    return -1;
  }
  newSize = doubled;
  // The storage is fetched after growing, so that the pointer covers the enlarged picture.
  Enlarge<DoublingTaps>(frame.buffer.Storage().data(), size, newSize);
  return 0;
}

int32_t UpscaleI420ByThreeHalves(PictureSize size, VideoFrame& frame, PictureSize& newSize) {
  const PictureSize enlarged{size.width / 2 * 3, size.height / 2 * 3};
  // With 4 the result is 6 and its chroma goes from 2 to 3; a width of 2 would give an odd 3.
  if (!Holds(frame, size, 4) || !GrowFrameBuffer(enlarged, frame)) {
    return -1;
  }
  newSize = enlarged;
  Enlarge<ThreeHalvesTaps>(frame.buffer.Storage().data(), size, newSize);
  return 0;
}

}  // namespace kavrel
