// The in-place scalers against a plain reference that works plane by plane into fresh memory.
#include <gtest/gtest.h>

#include <algorithm>

#include "utility/file_tools.h"
#include "utility/frame_scaler.h"
#include "utility/i420_scaling.h"

namespace kavrel::test {
namespace {

using Plane = std::vector<std::vector<int>>;
using Planes = std::vector<Plane>;

// Pixels are ints, so that sums of four do not wrap as bytes would. A plane is indexed by row
// first, then by column.
Plane Blank(size_t width, size_t height) { return Plane(height, std::vector<int>(width)); }

// Averages the top left 2x2 pixels of each block of `factor` by `factor`. With a factor of 3, the
// third row and the third column of each block have no influence. The width is a parameter because
// it may be rounded up.
Plane Reduced(const Plane& in, size_t factor, size_t width) {
  Plane out = Blank(width, in.size() / factor);
  for (size_t y = 0; y < out.size(); ++y) {
    const auto& top = in[factor * y];
    const auto& bottom = in[factor * y + 1];
    for (size_t x = 0, i = 0; x < width; ++x, i += factor) {
      // A column that starts at the last pixel has no right neighbour, so only the two pixels
      // above each other count. With 22 pixels reduced to 8, the last column starts at 21 and
      // takes this branch.
      out[y][x] = i + 1 < top.size() ? (top[i] + top[i + 1] + bottom[i] + bottom[i + 1]) / 4
                                     : (top[i] + bottom[i]) / 2;
    }
  }
  return out;
}

Plane Half(const Plane& in) { return Reduced(in, 2, in[0].size() / 2); }
Plane Third(const Plane& in) { return Reduced(in, 3, in[0].size() / 3); }

// Each source pixel lands at the bottom right of its 2x2 block, and the other three are averages
// with the pixels above and to the left. At the edges a pixel is its own neighbour: a row of 10,
// 20 becomes 10, 10, 15, 20.
Plane Doubled(const Plane& in) {
  Plane out = Blank(2 * in[0].size(), 2 * in.size());
  for (size_t y = 0; y < in.size(); ++y) {
    for (size_t x = 0; x < in[y].size(); ++x) {
      const size_t up = y > 0 ? y - 1 : 0;
      const size_t left = x > 0 ? x - 1 : 0;
      out[2 * y + 1][2 * x + 1] = in[y][x];
      out[2 * y][2 * x + 1] = (in[y][x] + in[up][x]) / 2;
      out[2 * y + 1][2 * x] = (in[y][x] + in[y][left]) / 2;
      out[2 * y][2 * x] = (in[y][x] + in[y][left] + in[up][x] + in[up][left]) / 4;
    }
  }
  return out;
}

// Turns each 2x2 block into 3x3: the corners keep their values and the pixels between them are
// averages. Width and height must be even, as the loops read a full pair each way.
Plane ThreeHalves(const Plane& in) {
  Plane out = Blank(in[0].size() * 3 / 2, in.size() * 3 / 2);
  for (size_t y = 0; y < in.size(); y += 2) {
    for (size_t x = 0; x < in[y].size(); x += 2) {
      const int a = in[y][x], b = in[y][x + 1], c = in[y + 1][x], d = in[y + 1][x + 1];
      const int block[3][3] = {{a, (a + b) / 2, b},
                               {(a + c) / 2, (a + b + c + d) / 4, (b + d) / 2},
                               {c, (c + d) / 2, d}};
      for (size_t i = 0; i < 9; ++i)
        out[y / 2 * 3 + i / 3][x / 2 * 3 + i % 3] = block[i / 3][i % 3];
    }
  }
  return out;
}

Planes Noise(size_t width, size_t height) {
  Random random(width * height);
  Planes planes = {Blank(width, height), Blank(width / 2, height / 2),
                   Blank(width / 2, height / 2)};
  for (Plane& plane : planes) {
    for (auto& row : plane) std::ranges::generate(row, [&] { return random.Between(0, 255); });
  }
  return planes;
}

// Writes the planes one after another without row padding, and takes the frame size from the
// first, the luma plane.
VideoFrame Packed(const Planes& planes) {
  Bytes pixels;
  for (const Plane& plane : planes) {
    for (const auto& row : plane) pixels.insert(pixels.end(), row.begin(), row.end());
  }
  VideoFrame frame;
  frame.width = static_cast<uint32_t>(planes[0][0].size());
  frame.height = static_cast<uint32_t>(planes[0].size());
  EXPECT_TRUE(frame.buffer.Assign(pixels));
  return frame;
}

void ExpectSame(const VideoFrame& actual, const VideoFrame& expected) {
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
  EXPECT_TRUE(Pixels(actual) == Pixels(expected));
}

TEST(FrameScalerTest, EqualsTheReferenceAtEveryRatio) {
  const struct {
    size_t width, height;
    // The functions run in order on each plane, and the target size follows from their result:
    // 176x144 doubled and then taken times 3/2 asks for 528x432.
    std::vector<Plane (*)(const Plane&)> steps;
  } cases[] = {{352, 288, {Half}},
               {4, 4, {Half}},
               {40, 24, {Half, Half}},
               {528, 432, {Third}},
               {6, 6, {Third}},
               {176, 144, {Doubled}},
               {2, 2, {Doubled}},
               {6, 10, {Doubled, Doubled}},
               {176, 144, {Doubled, ThreeHalves}},
               {2, 6, {Doubled, ThreeHalves}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Planes planes = Noise(c.width, c.height);
    // The frame must be packed before the steps replace the planes with the reference result.
    VideoFrame frame = Packed(planes);
    for (const auto step : c.steps) std::ranges::transform(planes, planes.begin(), step);
    const VideoFrame expected = Packed(planes);
    EXPECT_EQ(FrameScaler::ResizeFrameIfNeeded(frame, expected.width, expected.height), 0);
    ExpectSame(frame, expected);
  }
}

// A third of 22 is 7, which is odd, so the width becomes 8; the chroma planes go from 11 to 4
// columns.
TEST(FrameScalerTest, AnOddThirdGetsOneMoreColumn) {
  const Planes planes = Noise(22, 18);
  VideoFrame frame = Packed(planes);
  PictureSize size;
  ASSERT_EQ(DownscaleI420ByThree({22, 18}, frame, size), 0);
  EXPECT_EQ(size, (PictureSize{8, 6}));
  // The scaler works in place, so the buffer is cut to the new picture here: 8 * 6 * 3 / 2 = 72
  // bytes.
  ASSERT_EQ(frame.SetLength(72), 0);
  EXPECT_EQ(Pixels(frame), Pixels(Packed({Reduced(planes[0], 3, 8), Reduced(planes[1], 3, 4),
                                          Reduced(planes[2], 3, 4)})));
}

TEST(FrameScalerTest, RefusalsAndOtherRatiosLeaveTheFrameUntouched) {
  // Unchanged sizes and unsupported ratios between even sizes count as success. The cases with -1
  // have a zero target or an odd side in the source or the target.
  const struct {
    uint32_t width, height, toWidth, toHeight;
    int32_t result;
  } cases[] = {{16, 16, 16, 16, 0}, {352, 288, 320, 240, 0}, {16, 16, 8, 4, 0},
               {20, 20, 4, 4, 0},   {16, 16, 0, 0, -1},      {6, 8, 3, 4, -1},
               {12, 12, 3, 3, -1},  {18, 9, 6, 3, -1},       {3, 4, 6, 8, -1}};
  for (const auto& c : cases) {
    const VideoFrame original = Picture(c.width, c.height, 0);
    VideoFrame frame = original;
    EXPECT_EQ(FrameScaler::ResizeFrameIfNeeded(frame, c.toWidth, c.toHeight), c.result)
        << c.width << " to " << c.toWidth;
    ExpectSame(frame, original);
  }

  VideoFrame frame = Picture(18, 18, 0);
  PictureSize size;
  // Half of 18 would be an odd width of 9. The next lines try a height that 3 does not divide, an
  // odd width, and a chroma width of 3 that cannot be split into pairs.
  EXPECT_EQ(DownscaleI420ByTwo({18, 16}, frame, size), -1);
  EXPECT_EQ(DownscaleI420ByThree({18, 10}, frame, size), -1);
  EXPECT_EQ(DownscaleI420ByThree({15, 18}, frame, size), -1);
  EXPECT_EQ(UpscaleI420ByThreeHalves({6, 4}, frame, size), -1);
  // 20x20 needs 600 bytes, but an 18x18 picture has only 486.
  EXPECT_EQ(UpscaleI420ByTwo({20, 20}, frame, size), -1);
  ExpectSame(frame, Picture(18, 18, 0));
  // The frame still claims 18x18, which takes 486 bytes, so even a supported ratio has to be
  // refused.
  ASSERT_EQ(frame.SetLength(400), 0);
  EXPECT_EQ(FrameScaler::ResizeFrameIfNeeded(frame, 36, 36), -1);
}

}  // namespace
}  // namespace kavrel::test
