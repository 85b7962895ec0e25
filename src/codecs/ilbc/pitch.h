// The search for a pitch period, which concealment and enhancer share.
#pragma once

#include <cstdint>
#include <span>

namespace kavrel::ilbc {

/// In samples: 400 Hz to 67 Hz.
inline constexpr int kMinLag = 20;
inline constexpr int kMaxLag = 120;

struct Pitch {
  int lag = 0;
  int32_t correlationQ14 = 0;  ///< Normalised, 0 to 1.
};

/// The lag at which the last `length` samples of `signal`, 80 at most, are most like those that
/// much earlier. Of equals the shortest wins, as it does when no correlation is positive. The
/// signal must reach back by `maxLag`, which is at most kMaxLag.
Pitch KavrelIlbc_FindLag(std::span<const int16_t> signal, int length, int minLag, int maxLag);

/// The same within `reach` of a known lag, which is kept if no correlation is positive.
Pitch RefineLag(std::span<const int16_t> signal, int length, int lag, int reach);

}  // namespace kavrel::ilbc
