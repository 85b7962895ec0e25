// The ADPCM coders of G.722's two bands. Everything is inline, because it runs once a sample, and
// free of branches on the signal, which no processor could predict.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "codecs/g722/tables.h"
#include "platform/wrapping.h"

namespace kavrel::g722 {

/// -1 when the signs differ, otherwise 0. Zero counts as positive.
constexpr int32_t SignsDiffer(int32_t a, int32_t b) { return (a ^ b) >> 31; }

/// The value, negated if the mask is -1.
constexpr int32_t NegateIf(int32_t mask, int32_t value) { return (value ^ mask) - mask; }

/// The one's complement of a negative value.
constexpr int32_t Magnitude(int32_t value) { return value ^ (value >> 31); }

/// The adaptive predictor with two poles and six zeros (G.722, block 4).
class Predictor {
 public:
  int32_t Estimate() const { return _estimate; }

  /// Takes the quantised difference of this sample and estimates the next.
  void Update(int32_t difference) {
    const int32_t doubledSignal = SaturateTo<int16_t>(2 * (_estimate + difference));
    AdaptPoles(_zeroEstimate + difference);
    _zeroEstimate = SaturateTo<int16_t>(AdaptZeros(static_cast<int16_t>(difference)));
    const int32_t poleEstimate =
        SaturateTo<int16_t>(((_a1 * doubledSignal) >> 15) + ((_a2 * _doubledSignal) >> 15));
    _doubledSignal = doubledSignal;
    _estimate = SaturateTo<int16_t>(poleEstimate + _zeroEstimate);
  }

 private:
  /// Not __m128i itself, which needs more alignment than the 32-bit Windows heap gives.
  using Lanes = std::array<int16_t, 8>;

  static __m128i Load(const Lanes& lanes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes.data()));
  }
  static void Store(Lanes& lanes, __m128i values) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes.data()), values);
  }

  void AdaptPoles(int32_t partial) {
    const int32_t differs1 = SignsDiffer(partial, _partial1);
    const int32_t differs2 = SignsDiffer(partial, _partial2);
    const int32_t coupling = SaturateTo<int16_t>(NegateIf(~differs1, 4 * _a1));
    _a2 = std::clamp((coupling >> 7) + NegateIf(differs2, 128) + ((_a2 * 32512) >> 15), -12288,
                     12288);
    // This bound keeps the pair of poles stable.
    const int32_t limit = 15360 - _a2;
    _a1 = std::clamp(NegateIf(differs1, 192) + ((_a1 * 32640) >> 15), -limit, limit);
    _partial2 = _partial1;
    _partial1 = partial;
  }

  /// Returns the zeros' part of the next estimate. A difference never exceeds 10228 and the leak
  /// balances the step at full scale, so nothing in here can leave 16 bits.
  int32_t AdaptZeros(int16_t difference) {
    __m128i b = Load(_b);
    __m128i d = Load(_d);
    const __m128i newest = _mm_set1_epi16(difference);
    const __m128i step =
        _mm_andnot_si128(_mm_cmpeq_epi16(newest, _mm_setzero_si128()), _mm_set1_epi16(128));
    const __m128i differs = _mm_srai_epi16(_mm_xor_si128(newest, d), 15);
    const __m128i leaked = _mm_add_epi16(b, _mm_mulhi_epi16(b, _mm_set1_epi16(-256)));  // 255/256
    b = _mm_add_epi16(leaked, _mm_sub_epi16(_mm_xor_si128(step, differs), differs));
    d = _mm_insert_epi16(_mm_slli_si128(d, 2), difference, 0);
    Store(_b, b);
    Store(_d, d);

    // Each (b * d) >> 14 from the halves of its product, then the sum of the six that count.
    const __m128i terms = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(b, d), 2),
                                       _mm_srli_epi16(_mm_mullo_epi16(b, d), 14));
    __m128i sums = _mm_madd_epi16(terms, _mm_setr_epi16(1, 1, 1, 1, 1, 1, 0, 0));
    sums = _mm_add_epi32(sums, _mm_srli_si128(sums, 8));
    return _mm_cvtsi128_si32(_mm_add_epi32(sums, _mm_srli_si128(sums, 4)));
  }

  int32_t _estimate = 0;
  int32_t _zeroEstimate = 0;
  int32_t _doubledSignal = 0;  ///< Twice the last reconstructed sample.
  int32_t _partial1 = 0;       ///< The last two samples as reconstructed without the poles.
  int32_t _partial2 = 0;
  int32_t _a1 = 0;  ///< The coefficients are in Q14.
  int32_t _a2 = 0;
  Lanes _b{};  ///< The zeros' coefficients, in the first six lanes.
  Lanes _d{};  ///< The quantised differences that they weigh, the newest first.
};

/// What the two bands have in common: a predictor and a step size adapted in the log domain.
template <int32_t MaxLogStep, int StepShift>
class AdaptiveBand {
 protected:
  int32_t Step() const { return _step; }
  int32_t DifferenceFrom(int32_t sample) const {
    return SaturateTo<int16_t>(sample - _predictor.Estimate());
  }

  int16_t Reconstruct(int32_t levelQ15) const {
    return static_cast<int16_t>(
        std::clamp(_predictor.Estimate() + Dequantise(levelQ15), -16384, 16383));
  }

  void Adapt(int32_t levelQ15, int32_t logStepIncrement) {
    _predictor.Update(Dequantise(levelQ15));
    _logStep = std::clamp(((_logStep * 127) >> 7) + logStepIncrement, 0, MaxLogStep);
    _step = StepFor(_logStep);
  }

 private:
  static constexpr int32_t StepFor(int32_t logStepQ11) {
    const int32_t mantissa = kInverseLog[static_cast<size_t>(logStepQ11 >> 6) % kInverseLog.size()];
    return 4 * ((mantissa << (logStepQ11 >> 11)) >> StepShift);
  }

  int32_t Dequantise(int32_t levelQ15) const { return (_step * levelQ15) >> 15; }

  Predictor _predictor;
  int32_t _logStep = 0;
  int32_t _step = StepFor(0);
};

/// 0 to 4 kHz, six bits a sample. Only the top four steer the adaptation, so that a decoder stays
/// in step when the other two have been dropped.
class LowerBand : private AdaptiveBand<18432, 8> {
 public:
  uint32_t Encode(int32_t sample) {
    const int32_t difference = DifferenceFrom(sample);
    const uint32_t code = kLowerCodes[difference < 0 ? 1 : 0][Interval(Magnitude(difference))];
    AdaptTo(code >> 2);
    return code;
  }

  /// The code has 4, 5 or 6 bits.
  int16_t Decode(uint32_t code, int bits) {
    const int32_t level = bits == 6 ? kLevels6[code] : bits == 5 ? kLevels5[code] : kLevels4[code];
    const int16_t sample = Reconstruct(level);
    AdaptTo(code >> (bits - 4));
    return sample;
  }

 private:
  /// How many decision levels the magnitude reaches. Counting them all in 16-bit lanes takes a few
  /// vector instructions, where a search would mispredict.
  size_t Interval(int32_t magnitude) const {
    const auto step = static_cast<uint16_t>(Step());
    const auto value = static_cast<int16_t>(magnitude);
    int16_t above = 0;
    for (const uint16_t level : kDecisionLevelsQ16) {
      const auto threshold = static_cast<int16_t>((uint32_t{level} * step) >> 16);
      above = static_cast<int16_t>(above + (threshold > value ? 1 : 0));
    }
    return kLowerIntervals - 1 - static_cast<size_t>(above);
  }

  void AdaptTo(uint32_t code4) { Adapt(kLevels4[code4], kLowerLogStepIncrements[code4]); }
};

/// 4 to 8 kHz, two bits a sample.
class HigherBand : private AdaptiveBand<22528, 10> {
 public:
  /// The smallest positive level: what is sent for a band that is not there.
  static constexpr uint32_t kIdleCode = 3;

  uint32_t Encode(int32_t sample) {
    const int32_t difference = DifferenceFrom(sample);
    const bool small = Magnitude(difference) < ((kHigherDecisionLevelQ12 * Step()) >> 12);
    const uint32_t code = (difference < 0 ? 0U : 2U) | (small ? 1U : 0U);
    AdaptTo(code);
    return code;
  }

  int16_t Decode(uint32_t code) {
    const int16_t sample = Reconstruct(kLevels2[code]);
    AdaptTo(code);
    return sample;
  }

 private:
  void AdaptTo(uint32_t code) { Adapt(kLevels2[code], kHigherLogStepIncrements[code]); }
};

}  // namespace kavrel::g722
