// The small filters and vector operations that the filter bank and the analyses share.
#pragma once

#include <algorithm>
#include <array>
#include <span>

namespace kavrel::xuno {

/// The two polyphase branches of the half-band filter, each two first-order all-pass sections.
template <typename Real>
inline constexpr std::array<Real, 2> kUpperBranchFactors = {Real(0.0347), Real(0.3826)};
template <typename Real>
inline constexpr std::array<Real, 2> kLowerBranchFactors = {Real(0.1544), Real(0.744)};

/// One sample through a cascade of first-order all-pass sections.
template <typename Real, size_t Sections>
Real AllPassStep(Real x, const std::array<Real, Sections>& factors,
                 std::array<Real, Sections>& state) {
  for (size_t j = 0; j < Sections; ++j) {
    const Real y = factors[j] * x + state[j];
    state[j] = x - factors[j] * y;
    x = y;
  }
  return x;
}

template <size_t Sections>
void KavrelXuno_AllPassCascade(std::span<float> signal, const std::array<float, Sections>& factors,
                               std::array<float, Sections>& state) {
  auto local = state;  // Stays in registers, which `state` could not: `signal` may alias it.
  for (float& sample : signal) sample = AllPassStep(sample, factors, local);
  state = local;
}

/// Two all-pass sections over samples 0, 2, 4, ...
void KavrelXuno_AllPassPair(std::span<double> signal, const std::array<double, 2>& factors,
                            std::array<double, 2>& state);

struct DecimatorState {
  std::array<double, 2> even{};
  std::array<double, 2> odd{};
  double heldSample = 0;
};

/// Halves the rate of up to 240 samples, with a gain of 2.
void KavrelXuno_Decimate2(std::span<const double> in, DecimatorState& state, std::span<double> out);

/// Removes hum and rumble, which would pass for a long pitch period.
void KavrelXuno_PitchHighPass(std::span<const double> in, std::span<double> out,
                              std::array<double, 2>& state);

/// 1 / A(z) in place. `signal` begins with as many earlier outputs as the filter's order.
void KavrelXuno_PoleFilter(std::span<double> signal, std::span<const double> polynomial);

/// A(z). `in` begins with as many earlier inputs as the filter's order.
void KavrelXuno_ZeroFilter(std::span<const double> in, std::span<const double> polynomial,
                           std::span<double> out);

/// Over the length of `a`.
double DotProduct(std::span<const double> a, std::span<const double> b);

/// Fills `correlation` from lag 0 on.
void KavrelXuno_Autocorrelation(std::span<double> correlation, std::span<const double> signal);

/// The autocorrelation of a windowed signal.
template <size_t Lags, size_t Length>
std::array<double, Lags> WindowedCorrelation(std::span<const double> signal,
                                             const std::array<double, Length>& window) {
  std::array<double, Length> windowed;
  for (size_t n = 0; n < Length; ++n) windowed[n] = signal[n] * window[n];
  std::array<double, Lags> correlation;
  KavrelXuno_Autocorrelation(correlation, windowed);
  return correlation;
}

/// A(z / factor), which widens the resonances.
template <size_t Length>
std::array<double, Length> KavrelXuno_ExpandBandwidth(std::array<double, Length> polynomial,
                                                      double factor) {
  double power = 1;
  for (double& coefficient : polynomial) {
    coefficient *= power;
    power *= factor;
  }
  return polynomial;
}

/// Returns `history` followed by `fresh`, and keeps the end of that as the new history.
template <typename Real, size_t Kept, size_t Length>
std::array<Real, Kept + Length> JoinHistory(std::array<Real, Kept>& history,
                                            const std::array<Real, Length>& fresh) {
  std::array<Real, Kept + Length> joined;
  std::copy(fresh.begin(), fresh.end(), std::copy(history.begin(), history.end(), joined.begin()));
  std::copy(joined.end() - Kept, joined.end(), history.begin());
  return joined;
}

}  // namespace kavrel::xuno
