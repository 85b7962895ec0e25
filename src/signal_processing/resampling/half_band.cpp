#include "signal_processing/resampling/half_band.h"

#include <algorithm>
#include <cstddef>

#include "signal_processing/arithmetic.h"

namespace kavrel {
namespace {

using CoefficientsQ16 = std::array<uint16_t, 3>;
constexpr CoefficientsQ16 kRateBranch1 = {3284, 24441, 49528};
constexpr CoefficientsQ16 kRateBranch2 = {12199, 37471, 60255};
constexpr CoefficientsQ16 kQmfBranch1 = {6418, 36982, 57261};
constexpr CoefficientsQ16 kQmfBranch2 = {21333, 49062, 63010};

// Samples are filtered in Q10, which leaves five bits above the loudest input.
constexpr int kFractionBits = 10;

using BandQ10 = std::array<int32_t, kQmfBandSamples>;

constexpr int32_t ToQ10(int32_t sample) { return sample * (1 << kFractionBits); }

constexpr int16_t FromQ10(int32_t value) {
  return SaturateTo<int16_t>(RoundingShiftRight(value, kFractionBits));
}

constexpr int16_t HalfFromQ10(int32_t value) {
  return SaturateTo<int16_t>(RoundingShiftRight(value, kFractionBits + 1));
}

// An all-pass section: y = x' + c * (x - y'), where x' and y' are the previous input and output.
constexpr int32_t AllPass(int32_t previousInput, uint16_t coefficientQ16, int32_t difference) {
  return WrapTo<int32_t>(previousInput + ((int64_t{difference} * coefficientQ16) >> 16));
}

// Three sections in cascade. It works on a copy of its four state words, which can then stay in
// registers: the previous input, and the previous output of each section.
class RateBranch {
 public:
  static constexpr size_t kWords = 4;

  RateBranch(const CoefficientsQ16& coefficients, const int32_t* state)
      : _coefficients(coefficients), _delay{state[0], state[1], state[2], state[3]} {}

  int32_t Filter(int32_t x) {
    const int32_t y1 = AllPass(_delay[0], _coefficients[0], x - _delay[1]);
    const int32_t y2 = AllPass(_delay[1], _coefficients[1], y1 - _delay[2]);
    const int32_t y3 = AllPass(_delay[2], _coefficients[2], y2 - _delay[3]);
    _delay = {x, y1, y2, y3};
    return y3;
  }

  void Save(int32_t* state) const { std::copy(_delay.begin(), _delay.end(), state); }

 private:
  CoefficientsQ16 _coefficients;
  std::array<int32_t, kWords> _delay;
};

// Filters a band through one branch; the input is used up.
BandQ10 FilterBand(BandQ10& in, const CoefficientsQ16& coefficients, int32_t* state) {
  BandQ10 out;
  KavrelSpl_AllPassQmfChain(in.data(), kQmfBandSamples, out.data(), coefficients.data(), state);
  return out;
}

}  // namespace

void KavrelSpl_DownsampleBy2(const int16_t* in, int length, int16_t* out, int32_t* state) {
  RateBranch even(kRateBranch2, state);
  RateBranch odd(kRateBranch1, state + RateBranch::kWords);
  const auto step = [&](ptrdiff_t i) __attribute__((always_inline)) {
    out[i] = HalfFromQ10(even.Filter(ToQ10(in[2 * i])) + odd.Filter(ToQ10(in[2 * i + 1])));
  };
  // Two outputs a turn let the compiler rename the delays in place of moving each one.
  ptrdiff_t i = 0;
  for (; i + 1 < length / 2; i += 2) {
    step(i);
    step(i + 1);
  }
  if (i < length / 2) step(i);
  even.Save(state);
  odd.Save(state + RateBranch::kWords);
}

void KavrelSpl_UpsampleBy2(const int16_t* in, int length, int16_t* out, int32_t* state) {
  RateBranch even(kRateBranch1, state);
  RateBranch odd(kRateBranch2, state + RateBranch::kWords);
  for (ptrdiff_t i = 0; i < length; ++i) {
    const int32_t x = ToQ10(in[i]);
    out[2 * i] = FromQ10(even.Filter(x));
    out[2 * i + 1] = FromQ10(odd.Filter(x));
  }
  even.Save(state);
  odd.Save(state + RateBranch::kWords);
}

void KavrelSpl_AllPassQmfChain(int32_t* data, int length, int32_t* out,
                               const uint16_t* coefficientsQ16, int32_t* state) {
  QmfFilterState delay;  // The previous input and output of each section.
  std::copy_n(state, delay.size(), delay.begin());
  const auto section = [&](size_t index, int32_t x) {
    const int32_t y = AllPass(delay[2 * index], coefficientsQ16[index],
                              KavrelSpl_SubSatInt32(x, delay[2 * index + 1]));
    delay[2 * index] = x;
    delay[2 * index + 1] = y;
    return y;
  };
  // Taking each sample through all sections lets the processor overlap their feedback loops.
  for (int i = 0; i < length; ++i) {
    data[i] = section(1, section(0, data[i]));
    out[i] = section(2, data[i]);
  }
  std::copy(delay.begin(), delay.end(), state);
}

void KavrelSpl_SplitBandsQmf(const int16_t* in, int16_t* low, int16_t* high, int32_t* stateOdd,
                             int32_t* stateEven) {
  BandQ10 even;
  BandQ10 odd;
  for (size_t i = 0; i < even.size(); ++i) {
    even[i] = ToQ10(in[2 * i]);
    odd[i] = ToQ10(in[2 * i + 1]);
  }
  odd = FilterBand(odd, kQmfBranch1, stateOdd);
  even = FilterBand(even, kQmfBranch2, stateEven);
  for (size_t i = 0; i < even.size(); ++i) {
    low[i] = HalfFromQ10(odd[i] + even[i]);
    high[i] = HalfFromQ10(odd[i] - even[i]);
  }
}

void KavrelSpl_MergeBandsQmf(const int16_t* low, const int16_t* high, int16_t* out,
                             int32_t* stateSum, int32_t* stateDiff) {
  BandQ10 sum;
  BandQ10 difference;
  for (size_t i = 0; i < sum.size(); ++i) {
    sum[i] = ToQ10(low[i] + high[i]);
    difference[i] = ToQ10(low[i] - high[i]);
  }
  sum = FilterBand(sum, kQmfBranch2, stateSum);
  difference = FilterBand(difference, kQmfBranch1, stateDiff);
  for (size_t i = 0; i < sum.size(); ++i) {
    out[2 * i] = FromQ10(difference[i]);
    out[2 * i + 1] = FromQ10(sum[i]);
  }
}

}  // namespace kavrel
