// The distribution of the spectral values: about 1 / (1 + e^(-4.6 x)), in 50 straight pieces.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace kavrel::xuno {

inline constexpr int32_t kLogisticLimitQ16 = 5 << 16;

struct LogisticPiece {
  int32_t edgeQ16;
  int32_t slopeQ15;
  int32_t cdf;
};

inline constexpr std::array<LogisticPiece, 51> kLogisticPieces = [] {
  constexpr int kCentre = 25;
  constexpr double kOddsPerPiece = 2.5092903899362975;  // e^(4.6 * 0.2).
  std::array<LogisticPiece, 51> pieces{};

  // Two counts are set aside for every piece, so that the tails stay codable.
  double odds = 1;
  for (int i = 0; i < kCentre; ++i) odds /= kOddsPerPiece;
  for (int i = 0; i <= 2 * kCentre; ++i, odds *= kOddsPerPiece) {
    const auto sigmoid = static_cast<int32_t>(2 * 65436 * odds / (1 + odds) + 1) / 2;
    pieces[i].edgeQ16 = (i * 65536 + 4) / 5 - kLogisticLimitQ16;
    pieces[i].cdf = std::min(2 * i + sigmoid, 65535);
  }

  // Whitened speech is more peaked than the curve.
  pieces[kCentre - 1].cdf = 18682;
  pieces[kCentre].cdf = 33336;
  pieces[kCentre + 1].cdf = 48105;
  pieces[kCentre + 2].cdf = 56005;
  for (int i = 0; i < 2 * kCentre; ++i) {
    pieces[i].slopeQ15 = (pieces[i + 1].cdf - pieces[i].cdf) * 5 / 2;
  }
  pieces[kCentre - 1].slopeQ15 = 36634;
  pieces[kCentre].slopeQ15 = 36924;
  return pieces;
}();

/// Never falls, and goes from 0 at -5 to 65535 at 5.
constexpr uint32_t LogisticCdf(int64_t xQ16) {
  const auto x =
      static_cast<int32_t>(std::clamp<int64_t>(xQ16, -kLogisticLimitQ16, kLogisticLimitQ16));
  const LogisticPiece& piece = kLogisticPieces[(5 * (x + kLogisticLimitQ16)) >> 16];
  return piece.cdf + (((x - piece.edgeQ16) * piece.slopeQ15) >> 15);
}

}  // namespace kavrel::xuno
