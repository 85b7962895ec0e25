#include "video_coding/send/fec_tables.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <span>

namespace kavrel::video {
namespace {

struct Point {
  int x;
  int y;
};

// The polyline through `points`, rounded down. `x` lies within it.
constexpr int Interpolate(std::span<const Point> points, int x) {
  size_t right = 1;
  while (points[right].x < x) ++right;
  const Point& a = points[right - 1];
  const Point& b = points[right];
  return (a.y * (b.x - x) + b.y * (x - a.x)) / (b.x - a.x);
}

// Protection over loss for small, medium and large frames; other sizes lie in between. A small
// frame has so few packets that FEC comes in coarse steps and pays only at a high loss.
constexpr int kMediumRateIndex = 10;
constexpr Point kSmallFrames[] = {{0, 0},   {32, 0},  {33, 11}, {47, 11},
                                  {48, 39}, {97, 39}, {98, 51}, {128, 51}};
constexpr Point kMediumFrames[] = {{0, 0},  {2, 0},   {3, 18},   {4, 43},   {6, 43},
                                   {7, 53}, {32, 80}, {96, 120}, {128, 127}};
constexpr Point kLargeFrames[] = {{0, 0}, {4, 54}, {16, 76}, {48, 108}, {80, 127}, {128, 127}};

constexpr uint8_t kPercentForRtt[] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  1,   // from 0 ms
    2,  2,  2,  3,  3,  4,  5,  6,  7,  9,  10, 12, 15, 18, 21, 24,  // from 16 ms
    28, 32, 37, 41, 46, 51, 56, 61, 66, 70, 74, 78, 81, 84, 86, 89,  // from 32 ms
    90, 92, 93, 95, 95, 96, 97, 97, 98, 98, 99, 99, 99, 99, 99, 99,  // from 48 ms
};

}  // namespace

int FecProtectionFactor(int rateIndex, int loss) {
  const Point overRate[] = {{0, Interpolate(kSmallFrames, loss)},
                            {kMediumRateIndex, Interpolate(kMediumFrames, loss)},
                            {kMaxFecRateIndex, Interpolate(kLargeFrames, loss)}};
  return Interpolate(overRate, rateIndex);
}

// A lost packet comes back if fewer of the group's other packets are lost than it has FEC packets.
int FecRecovery(int sourcePackets, int fecPackets, int loss) {
  const int others = sourcePackets + fecPackets - 1;
  const double p = loss / 255.0;
  double exactlyLost = std::pow(1 - p, others);
  double recoverable = 0;
  for (int lost = 0; lost < fecPackets; ++lost) {
    recoverable += exactlyLost;
    exactlyLost *= p / (1 - p) * (others - lost) / (lost + 1);
  }
  return static_cast<int>(loss * recoverable);
}

int FecPercentForRtt(int rttMs) {
  return rttMs < std::ssize(kPercentForRtt) ? kPercentForRtt[rttMs] : 100;
}

}  // namespace kavrel::video
