#include "signal_processing/resampling/half_band.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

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

// The halving filter's sections in four 32-bit lanes: floor(d * c / 2^16) of each lane's difference
// d and unsigned coefficient c, wrapped as AllPass wraps it. SSE2 multiplies only 16-bit halves,
// signed or unsigned ones: the upper half of d is signed and the lower one is not.
class LaneCoefficientsQ16 {
 public:
  LaneCoefficientsQ16(uint16_t c0, uint16_t c1, uint16_t c2, uint16_t c3)
      : _upper(_mm_setr_epi16(0, Signed(c0), 0, Signed(c1), 0, Signed(c2), 0, Signed(c3))),
        _lower(_mm_setr_epi16(Signed(c0), 0, Signed(c1), 0, Signed(c2), 0, Signed(c3), 0)),
        _upperCarries(_mm_setr_epi32(Carry(c0), Carry(c1), Carry(c2), Carry(c3))) {}

  [[gnu::always_inline]] __m128i Scale(__m128i d) const {
    // A coefficient of 2^15 or more taken as signed is 2^16 too small, which the upper half of d
    // times 2^16 makes up for.
    const __m128i upper = _mm_add_epi32(_mm_madd_epi16(d, _upper), _mm_and_si128(d, _upperCarries));
    return _mm_add_epi32(upper, _mm_mulhi_epu16(d, _lower));
  }

 private:
  static constexpr int16_t Signed(uint16_t c) { return static_cast<int16_t>(c); }
  static constexpr int32_t Carry(uint16_t c) { return c >= 0x8000 ? int32_t{-65536} : 0; }

  __m128i _upper;
  __m128i _lower;
  __m128i _upperCarries;
};

// Both branches run side by side, and their sections are staggered across the lanes, each a sample
// behind the one before: one vector holds the first section of both branches at output n and the
// second at output n - 1, another the third section at output n - 2, twice over. No section then
// waits for another of the same step. Takes at least two outputs.
void DownsampleBy2Staggered(const int16_t* in, ptrdiff_t outputs, int16_t* out, int32_t* state) {
  const auto loadDelay = [=](size_t delay) {
    return _mm_setr_epi32(state[delay], state[RateBranch::kWords + delay], state[delay],
                          state[RateBranch::kWords + delay]);
  };
  const auto saveDelay = [=](__m128i lanes, size_t delay) {
    state[delay] = _mm_cvtsi128_si32(lanes);
    state[RateBranch::kWords + delay] = _mm_cvtsi128_si32(_mm_srli_si128(lanes, 4));
  };
  // The even inputs go through the second set of coefficients, the odd ones through the first.
  const LaneCoefficientsQ16 earlyCoefficients(kRateBranch2[0], kRateBranch1[0], kRateBranch2[1],
                                              kRateBranch1[1]);
  const LaneCoefficientsQ16 lateCoefficients(kRateBranch2[2], kRateBranch1[2], kRateBranch2[2],
                                             kRateBranch1[2]);
  // Four samples, or two, in Q10.
  const auto inputs = [](__m128i samples) {
    return _mm_srai_epi32(_mm_unpacklo_epi16(_mm_setzero_si128(), samples), 16 - kFractionBits);
  };
  // The outputs of two steps as two 16-bit samples, the first in the lower half.
  const auto outputsOf = [](__m128i first, __m128i second) {
    const __m128i branches = _mm_unpacklo_epi32(first, second);
    const __m128i sums = _mm_add_epi32(branches, _mm_unpackhi_epi64(branches, branches));
    const __m128i rounded =
        _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(1 << kFractionBits)), kFractionBits + 1);
    return _mm_cvtsi128_si32(_mm_packs_epi32(rounded, rounded));
  };

  // early: the outputs of the first two sections; earlyIn: their inputs. late and lateIn: the same
  // for the third section.
  __m128i earlyIn = loadDelay(0);
  __m128i early = loadDelay(1);
  __m128i lateIn = loadDelay(2);
  __m128i late = loadDelay(3);
  const auto step = [&](__m128i x) __attribute__((always_inline)) {
    const __m128i newEarlyIn = _mm_unpacklo_epi64(x, early);
    const __m128i newLateIn = _mm_unpackhi_epi64(early, early);
    early = _mm_add_epi32(earlyIn, earlyCoefficients.Scale(_mm_sub_epi32(newEarlyIn, early)));
    late = _mm_add_epi32(lateIn, lateCoefficients.Scale(_mm_sub_epi32(newLateIn, late)));
    earlyIn = newEarlyIn;
    lateIn = newLateIn;
  };
  const auto store = [&](int32_t two, ptrdiff_t at) { std::memcpy(out + at, &two, sizeof(two)); };

  // Fill the stagger: the later sections of the first two outputs have their previous outputs in
  // the state, and the state has no older ones.
  const __m128i secondOutputs = lateIn;
  __m128i x = inputs(_mm_loadu_si64(in));
  step(x);
  early = _mm_unpacklo_epi64(early, secondOutputs);
  step(_mm_unpackhi_epi64(x, x));
  late = loadDelay(3);

  ptrdiff_t n = 2;
  for (; n + 1 < outputs; n += 2) {
    x = inputs(_mm_loadu_si64(in + 2 * n));
    step(x);
    const __m128i earlier = late;
    step(_mm_unpackhi_epi64(x, x));
    store(outputsOf(earlier, late), n - 2);
  }
  if (n < outputs) {
    step(inputs(_mm_loadu_si32(in + 2 * n)));
    out[n - 2] = static_cast<int16_t>(outputsOf(late, late));
  }
  // Drain the stagger. The last input goes in once more, so that earlyIn keeps it.
  step(_mm_unpacklo_epi64(earlyIn, earlyIn));
  const __m128i drained = _mm_unpackhi_epi64(early, early);
  const __m128i lastInputs = earlyIn;
  const __m128i earlier = late;
  step(earlyIn);
  store(outputsOf(earlier, late), outputs - 2);

  saveDelay(lastInputs, 0);
  saveDelay(_mm_unpackhi_epi64(lastInputs, lastInputs), 1);
  saveDelay(drained, 2);
  saveDelay(late, 3);
}

}  // namespace

void KavrelSpl_DownsampleBy2(const int16_t* in, int length, int16_t* out, int32_t* state) {
  // From a few outputs on, the staggered lanes pay for their filling and draining.
  if (length / 2 >= 4) {
    DownsampleBy2Staggered(in, length / 2, out, state);
    return;
  }
  RateBranch even(kRateBranch2, state);
  RateBranch odd(kRateBranch1, state + RateBranch::kWords);
  for (ptrdiff_t i = 0; i < length / 2; ++i) {
    out[i] = HalfFromQ10(even.Filter(ToQ10(in[2 * i])) + odd.Filter(ToQ10(in[2 * i + 1])));
  }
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
