// Between a prediction polynomial and its reflection coefficients or log-area ratios (LARs).
#pragma once

#include <span>

#include "codecs/xuno/frame.h"

namespace kavrel::xuno {

/// Keeps a filter stable, and its lattice finite, whatever a packet says.
inline constexpr double kMaxReflection = 0.999;

/// Raises the order by one. The last entry of `polynomial` is the new one, and must be 0.
inline void StepUp(std::span<double> polynomial, double reflection) {
  for (size_t i = 0, j = polynomial.size() - 1; i <= j; ++i, --j) {
    const double front = polynomial[i];
    const double back = polynomial[j];
    polynomial[i] = front + reflection * back;
    polynomial[j] = back + reflection * front;
  }
}

/// The reflection coefficients, computed in the precision of `Real`.
template <typename Real, size_t Length>
std::array<Real, Length - 1> StepDown(const std::array<double, Length>& polynomial) {
  std::array<Real, Length> a;
  std::ranges::copy(polynomial, a.begin());
  std::array<Real, Length - 1> reflection;
  for (size_t order = Length - 1; order > 0; --order) {
    const Real k = std::clamp<Real>(a[order], -kMaxReflection, kMaxReflection);
    reflection[order - 1] = k;
    const Real scale = 1 / (1 - k * k);
    const auto higher = a;
    for (size_t i = 1; i < order; ++i) a[i] = (higher[i] - k * higher[order - i]) * scale;
  }
  return reflection;
}

/// Writes as many LARs as the order.
template <size_t Length>
void PolynomialToLars(const std::array<double, Length>& polynomial, std::span<double> lars) {
  std::ranges::transform(StepDown<double>(polynomial), lars.begin(),
                         [](double k) { return std::log((1 + k) / (1 - k)); });
}

template <size_t Order>
Polynomial<Order> LarsToPolynomial(std::span<const double> lars) {
  Polynomial<Order> polynomial{1};
  for (size_t i = 0; i < Order; ++i) {
    const double areaRatio = std::exp(lars[i]);
    StepUp(std::span(polynomial).first(i + 2), (areaRatio - 1) / (areaRatio + 1));
  }
  return polynomial;
}

}  // namespace kavrel::xuno
