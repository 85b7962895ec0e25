/*
 * Filters and correlates whole spans of samples. The all-pass, decimating and pitch filters keep
 * their memory in a state argument, while the pole and zero filters read theirs from the samples
 * in front of the signal. Decimation is built on the all-pass pair, and autocorrelation on the dot
 * product. Lengths are not checked, so callers must supply the history and sizes that each loop
 * reads.
 */
#include "codecs/xuno/dsp/filters.h"

#include <cmath>

#include "codecs/xuno/frame.h"

namespace kavrel::xuno {

void KavrelXuno_AllPassPair(std::span<double> signal, const std::array<double, 2>& factors,
                            std::array<double, 2>& state) {
  auto local = state;
  for (size_t n = 0; n < signal.size(); n += 2) signal[n] = AllPassStep(signal[n], factors, local);
  state = local;
}

void KavrelXuno_Decimate2(std::span<const double> in, DecimatorState& state,
                          std::span<double> out) {
  HalfBand storage;
  const auto delayed = std::span(storage).first(in.size());
  // The delay of one sample decides the pairs that are summed below: the held sample with in[0],
  // in[1] with in[2], and so on. The last input waits for the next call, so `in` must have an even
  // length and not be empty.
  delayed[0] = state.heldSample;
  std::copy(in.begin(), in.end() - 1, delayed.begin() + 1);
  state.heldSample = in.back();

  KavrelXuno_AllPassPair(delayed.subspan(1), kUpperBranchFactors<double>, state.even);
  KavrelXuno_AllPassPair(delayed, kLowerBranchFactors<double>, state.odd);
  for (size_t n = 0; n < in.size() / 2; ++n) out[n] = delayed[2 * n] + delayed[2 * n + 1];
}

void KavrelXuno_PitchHighPass(std::span<const double> in, std::span<double> out,
                              std::array<double, 2>& state) {
  auto [older, newer] = state;
  for (size_t n = 0; n < in.size(); ++n) {
    const double x = in[n];
    const double y = x + newer;
    // Uses the old value of `older`, so it must come before the next line. The last coefficients
    // there are squared radii: 0.998 * 0.998 = 0.996004 for the zeros and 0.94 * 0.94 = 0.8836 for
    // the poles.
    newer = older - 1.9952459171827 * x + 1.86864659625574 * y;
    older = 0.996004 * x - 0.8836 * y;
    out[n] = y;
  }
  state = {older, newer};
}

void KavrelXuno_PoleFilter(std::span<double> signal, std::span<const double> polynomial) {
  const size_t order = polynomial.size() - 1;
  // A leading coefficient within 0.0001 of 1 counts as exactly 1; any other is divided out and
  // must not be zero.
  const double gain = std::abs(polynomial[0] - 1) < 0.0001 ? 1 : 1 / polynomial[0];
  for (size_t n = order; n < signal.size(); ++n) {
    // The newest output comes last, so that the rest of the sum need not wait for it.
    double sum = signal[n];
    for (size_t k = order; k > 0; --k) sum -= polynomial[k] * signal[n - k];
    signal[n] = gain * sum;
  }
}

void KavrelXuno_ZeroFilter(std::span<const double> in, std::span<const double> polynomial,
                           std::span<double> out) {
  const size_t order = polynomial.size() - 1;
  // Clears the output before the input is read, so the two must not overlap. With order 2, out[0]
  // becomes p[0] * in[2] + p[1] * in[1] + p[2] * in[0], where p is the polynomial.
  std::fill(out.begin(), out.end(), 0.0);
  for (size_t k = 0; k <= order; ++k) {
    const double coefficient = polynomial[k];
    for (size_t n = 0; n < out.size(); ++n) out[n] += coefficient * in[order + n - k];
  }
}

double DotProduct(std::span<const double> a, std::span<const double> b) {
  // Separate sums can share vector registers and do not wait for each other.
  constexpr size_t kLanes = 4;
  std::array<double, kLanes> sums{};
  // Of 10 values, two rounds take 8 and the loop at the end adds the other 2.
  const size_t rounds = a.size() / kLanes;
  for (size_t round = 0; round < rounds; ++round) {
    for (size_t lane = 0; lane < kLanes; ++lane) {
      sums[lane] += a[round * kLanes + lane] * b[round * kLanes + lane];
    }
  }
  double sum = (sums[0] + sums[2]) + (sums[1] + sums[3]);
  for (size_t n = rounds * kLanes; n < a.size(); ++n) sum += a[n] * b[n];
  return sum;
}

void KavrelXuno_Autocorrelation(std::span<double> correlation, std::span<const double> signal) {
  for (size_t lag = 0; lag < correlation.size(); ++lag) {
    // The shifted span goes first because its length sets the number of products: 5 samples at lag
    // 2 give 3.
    correlation[lag] = DotProduct(signal.subspan(lag), signal);
  }
}

}  // namespace kavrel::xuno
