/*
 * Generates noise that resembles a given signal. Fitting derives a prediction filter from the
 * signal's autocorrelation, runs it over the last samples to see what it cannot predict, and keeps
 * that residual's level and the signal's end. Generating scales random values to this level and
 * sends them through the inverse filter, whose state carries over, so successive calls join
 * without a break.
 */
#include "jitter_buffer/signal/noise_model.h"

#include <algorithm>

#include "jitter_buffer/signal/mixing.h"
#include "signal_processing/correlation.h"
#include "signal_processing/filters.h"
#include "signal_processing/fixed_point.h"
#include "signal_processing/lpc.h"

namespace kavrel::tesva {
namespace {

// Gaussian values, each the sum of twelve uniform ones. The seed is one that brings the deviation
// within 1 % of 8192, and the mean is taken out of the generated part.
constexpr std::array<int16_t, 256> MakeRandomTable() {
  constexpr int kFixed = 6;
  std::array<int16_t, 256> table = {2680, 5532, 441, 5520, 16170, -5146};
  uint32_t state = 12;
  int sum = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    if (i >= kFixed) {
      int value = -6 * 8192;
      for (int term = 0; term < 12; ++term) {
        state = state * 69069 + 1;
        value += static_cast<int>(state >> 19);
      }
      table[i] = static_cast<int16_t>(value);
    }
    sum += table[i];
  }
  // Dividing what is left by the entries left makes the total exactly 0 despite integer division:
  // a sum of 7 over 3 entries is taken out as 2, 2 and 3.
  for (int i = kFixed, left = table.size() - kFixed; left > 0; ++i, --left) {
    const int share = sum / left;
    table[i] = static_cast<int16_t>(table[i] - share);
    sum -= share;
  }
  return table;
}

constexpr auto kRandomTable = MakeRandomTable();

}  // namespace

void RandomVector::Generate(Samples out) {
  // The stride starts at 1 and grows by 2, so it stays odd, also when it wraps from 255 to 1. An
  // odd stride visits all 256 entries before it repeats one.
  _seedIncrement = (_seedIncrement + 2) % kRandomTable.size();
  for (int16_t& value : out) {
    _seed += _seedIncrement;
    value = kRandomTable[_seed % kRandomTable.size()];
  }
}

bool NoiseModel::Fit(ConstSamples signal, int residualLength) {
  std::array<int32_t, kMaxOrder + 1> correlation{};
  std::array<int16_t, kMaxOrder> reflection{};
  int scale = 0;
  KavrelSpl_AutoCorrelation(signal.data(), static_cast<int>(signal.size()), _order,
                            correlation.data(), &scale);
  const bool stable =
      correlation[0] > 0 && KavrelSpl_LevinsonDurbin(correlation.data(), _coefficientsQ12.data(),
                                                     reflection.data(), _order) == 1;
  if (!stable) _coefficientsQ12 = {kUnityQ12};

  std::array<int16_t, kMaxResidualLength> residual;
  // The filter reads `_order` samples before its input, so `signal` must be longer than
  // `residualLength` by at least that many.
  KavrelSpl_FilterMaQ12(signal.last(residualLength).data(), residual.data(),
                        _coefficientsQ12.data(), _order + 1, residualLength);
  _residualEnergy = Energy(std::span(residual).first(residualLength));
  // The factor 256 keeps fraction bits through the division, and the shift by 4 takes its root,
  // 16, out again. Energy 6400 over 64 samples gives 25600, a root of 160 and so 2560, which is 10
  // in Q8.
  _amplitudeQ8 = SqrtQ8(_residualEnergy * 256 / residualLength) >> 4;
  std::ranges::copy(signal.last(kMaxOrder), _state.begin());
  return stable;
}

void NoiseModel::Generate(ConstSamples random, Samples out) {
  std::array<int16_t, kMaxOrder + kMaxLag> work;
  std::ranges::copy(_state, work.begin());
  const Samples noise = std::span(work).subspan(kMaxOrder, out.size());
  for (size_t i = 0; i < noise.size(); ++i) {
    noise[i] = SaturateTo<int16_t>(RoundingShiftRight(random[i] * _amplitudeQ8, 13 + 8));
  }
  // The filter works in place and finds its earlier outputs just before `noise`, where the state
  // was copied.
  KavrelSpl_FilterArQ12(noise.data(), noise.data(), _coefficientsQ12.data(), _order + 1,
                        static_cast<int>(noise.size()));
  // Counting from the start of `work` gives the last outputs even if `out` is shorter than the
  // state, as part of the old state then moves along.
  std::copy_n(work.begin() + out.size(), kMaxOrder, _state.begin());
  std::ranges::copy(noise, out.begin());
}

}  // namespace kavrel::tesva
