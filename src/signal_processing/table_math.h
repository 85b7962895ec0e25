// The little floating-point mathematics needed to compute tables at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace kavrel {

/// sin(2 * pi * turns) for 0 <= turns <= 1, good to about 1e-15.
constexpr double SineOfTurns(double turns) {
  const double x = 2 * std::numbers::pi * (0.5 - turns);
  double term = x;
  double sum = x;
  for (int n = 2; n < 32; n += 2) {
    term *= -x * x / (n * (n + 1));
    sum += term;
  }
  return sum;
}

/// e^x: the series for x / 256, squared eight times.
constexpr double Exponential(double x) {
  double term = 1;
  double sum = 1;
  for (int n = 1; n < 16; ++n) {
    term *= x / 256 / n;
    sum += term;
  }
  for (int i = 0; i < 8; ++i) sum *= sum;
  return sum;
}

/// table[i] = formula(i), rounded to the nearest integer.
template <typename T, size_t Size, typename Formula>
constexpr std::array<T, Size> MakeRoundedTable(Formula formula) {
  std::array<T, Size> table{};
  for (size_t i = 0; i < Size; ++i) {
    const double value = formula(static_cast<double>(i));
    table[i] = static_cast<T>(value < 0 ? value - 0.5 : value + 0.5);
  }
  return table;
}

/// table[i] = first * ratio^i, rounded to the nearest integer.
template <typename T, size_t Size>
constexpr std::array<T, Size> MakeGeometricTable(double first, double ratio) {
  return MakeRoundedTable<T, Size>([next = first, ratio](double) mutable {
    const double value = next;
    next *= ratio;
    return value;
  });
}

}  // namespace kavrel
