#include "video_coding/send/fec_tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace kavrel::video {
namespace {

constexpr int kMaxFactor = 127;
constexpr int kMaxBlockPackets = 24;
constexpr int kMediumRateIndex = 10;

constexpr int Interpolate(int from, int to, int step, int steps) {
  return (from * (steps - step) + to * step) / steps;
}

/// Follows `onset` for the lightest losses, then rises evenly to the maximum at `saturatingLoss`.
template <size_t kSize>
constexpr int Curve(const std::array<int, kSize>& onset, int saturatingLoss, int loss) {
  constexpr int kLast = static_cast<int>(kSize) - 1;
  if (loss <= kLast) {
    return onset[static_cast<size_t>(loss)];
  }
  return Interpolate(onset.back(), kMaxFactor, std::min(loss, saturatingLoss) - kLast,
                     saturatingLoss - kLast);
}

// In a frame of one packet, any FEC doubles the cost, so protection starts late and stays low. The
// more packets a frame has, the likelier one is lost and the cheaper it is to cover it.
constexpr int SmallFrameFactor(int loss) {
  return loss < 33 ? 0 : loss < 48 ? 11 : loss < 98 ? 39 : 51;
}

constexpr int MediumFrameFactor(int loss) {
  return Curve(std::array{0, 0, 0, 18, 43, 43, 43, 53}, 80, loss);
}

constexpr int LargeFrameFactor(int loss) { return Curve(std::array{0, 13, 27, 40, 54}, 64, loss); }

/// The probability that at most `limit` of `packets` are lost.
double AtMostLost(int limit, int packets, double lossProbability) {
  double exactly = std::pow(1 - lossProbability, packets);
  double sum = exactly;
  for (int lost = 1; lost <= limit; ++lost) {
    exactly *= lossProbability / (1 - lossProbability) * (packets - lost + 1) / lost;
    sum += exactly;
  }
  return sum;
}

}  // namespace

int FecProtectionFactor(int rateIndex, int loss) {
  rateIndex = std::clamp(rateIndex, 0, kMaxFecRateIndex);
  loss = std::clamp(loss, 0, kMaxFecLoss);
  if (rateIndex <= kMediumRateIndex) {
    return Interpolate(SmallFrameFactor(loss), MediumFrameFactor(loss), rateIndex,
                       kMediumRateIndex);
  }
  return Interpolate(MediumFrameFactor(loss), LargeFrameFactor(loss), rateIndex - kMediumRateIndex,
                     kMaxFecRateIndex - kMediumRateIndex);
}

int FecRecovery(int sourcePackets, int fecPackets, int loss) {
  const int source = std::min(sourcePackets, kMaxBlockPackets);
  const int fec = std::min(fecPackets, source);
  loss = std::min(loss, kMaxFecLoss);
  if (fec <= 0 || loss <= 0) {
    return 0;
  }
  // A lost packet comes back when fewer than `fec` of the others in its block are lost too. That is
  // never certain, however close to 1 the sum rounds.
  const double recovered = loss * AtMostLost(fec - 1, source + fec - 1, loss / 255.0);
  return std::min(static_cast<int>(recovered), loss - 1);
}

int FecShareForRtt(uint32_t rttMs) {
  static constexpr std::array<uint8_t, 64> kPercent = {
      0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  1,  2,  2,  2,  3,  3,  4,
      5,  6,  7,  9,  10, 12, 15, 18, 21, 24, 28, 32, 37, 41, 46, 51, 56, 61, 66, 70, 74, 78,
      81, 84, 86, 89, 90, 92, 93, 95, 95, 96, 97, 97, 98, 98, 99, 99, 99, 99, 99, 99};
  return rttMs < kPercent.size() ? kPercent[rttMs] : 100;
}

}  // namespace kavrel::video
