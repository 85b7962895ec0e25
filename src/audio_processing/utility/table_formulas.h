// What this module's compile-time tables need beyond signal_processing/table_math.h.
#pragma once

#include <array>
#include <cstddef>

#include "signal_processing/table_math.h"

namespace kavrel::apm {

/// table[i] = formula(i), without rounding.
template <typename T, size_t kSize, typename Formula>
constexpr std::array<T, kSize> MakeTable(Formula formula) {
  std::array<T, kSize> table{};
  for (size_t i = 0; i < kSize; ++i) table[i] = static_cast<T>(formula(i));
  return table;
}

/// For 0 <= turns <= 1.
constexpr double CosineOfTurns(double turns) {
  return SineOfTurns(turns < 0.75 ? turns + 0.25 : turns - 0.75);
}

/// For 0 <= x <= 1, by Newton's method.
constexpr double SquareRoot(double x) {
  double root = 1;
  for (int i = 0; i < 40; ++i) root = (root + x / root) / 2;
  return root;
}

/// ln(1 + x) for 0 <= x <= 1, as 2 artanh(x / (2 + x)).
constexpr double LogarithmOfOnePlus(double x) {
  const double ratio = x / (2 + x);
  double sum = 0;
  for (int n = 31; n > 0; n -= 2) sum = 1.0 / n + ratio * ratio * sum;
  return 2 * ratio * sum;
}

}  // namespace kavrel::apm
