#include "audio_processing/utility/fast_math.h"

#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <utility>

namespace kavrel::apm {
namespace {

// ln 2 in two parts. The first has so few bits that its product with any exponent is exact.
constexpr double kLn2High = 0x1.62e42fee00000p-1;
constexpr double kLn2Low = 0x1.a39ef35793c76p-33;
static_assert(kLn2High + kLn2Low == std::numbers::ln2);

constexpr int kLogTerms = 11;  // Of the series of artanh, for |f| up to 0.1716.
constexpr int kExpTerms = 14;  // Of the series of e^r, for |r| up to ln 2 / 2.
constexpr double kMinExponent = -708;
constexpr double kMaxExponent = 709;

// 1 / (2k + 1): ln m = 2 artanh f = 2 (f + f^3 / 3 + f^5 / 5 + ...), with f = (m - 1) / (m + 1).
constexpr std::array<double, kLogTerms> kLogSeries = [] {
  std::array<double, kLogTerms> series{};
  for (int k = 0; k < kLogTerms; ++k) series[k] = 1.0 / (2 * k + 1);
  return series;
}();

// 1 / k!
constexpr std::array<double, kExpTerms> kExpSeries = [] {
  std::array<double, kExpTerms> series{};
  double factorial = 1;
  for (int k = 0; k < kExpTerms; ++k) {
    factorial *= k == 0 ? 1 : k;
    series[k] = 1 / factorial;
  }
  return series;
}();

__m128d Select(__m128d mask, __m128d ifSet, __m128d ifClear) {
  return _mm_or_pd(_mm_and_pd(mask, ifSet), _mm_andnot_pd(mask, ifClear));
}

// Horner's scheme, from the highest coefficient down, written out in full.
template <size_t kTerms, size_t... kSteps>
[[gnu::always_inline]] inline __m128d Horner(__m128d x, const std::array<double, kTerms>& c,
                                             std::index_sequence<kSteps...>) {
  __m128d sum = _mm_set1_pd(c[kTerms - 1]);
  ((sum = _mm_add_pd(_mm_mul_pd(sum, x), _mm_set1_pd(c[kTerms - 2 - kSteps]))), ...);
  return sum;
}

template <size_t kTerms>
[[gnu::always_inline]] inline __m128d Polynomial(__m128d x,
                                                 const std::array<double, kTerms>& coefficients) {
  return Horner(x, coefficients, std::make_index_sequence<kTerms - 1>());
}

// The series of artanh by Estrin's scheme, whose steps depend on one another far less than
// Horner's, so that more of them are under way at once.
[[gnu::always_inline]] inline __m128d LogSeries(__m128d s) {
  const auto term = [&](size_t k) { return _mm_set1_pd(kLogSeries[k]); };
  const auto pair = [&](size_t k) { return _mm_add_pd(term(k), _mm_mul_pd(s, term(k + 1))); };
  const __m128d s2 = _mm_mul_pd(s, s);
  const __m128d s4 = _mm_mul_pd(s2, s2);
  const __m128d s8 = _mm_mul_pd(s4, s4);
  const __m128d low = _mm_add_pd(pair(0), _mm_mul_pd(s2, pair(2)));
  const __m128d middle = _mm_add_pd(pair(4), _mm_mul_pd(s2, pair(6)));
  const __m128d high = _mm_add_pd(pair(8), _mm_mul_pd(s2, term(10)));
  return _mm_add_pd(_mm_add_pd(low, _mm_mul_pd(s4, middle)), _mm_mul_pd(s8, high));
}
static_assert(kLogTerms == 11);

// For positive finite values: x = m 2^e with m between 1/sqrt(2) and sqrt(2).
[[gnu::always_inline]] inline __m128d Log(__m128d x) {
  const __m128i bits = _mm_castpd_si128(x);
  const __m128i mantissaMask = _mm_set1_epi64x(0x000FFFFFFFFFFFFF);
  const __m128i one = _mm_castpd_si128(_mm_set1_pd(1.0));
  __m128d m = _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(bits, mantissaMask), one));
  // The biased exponent, as a double: its bits below those of 2^52.
  const __m128i exponentBits = _mm_srli_epi64(bits, 52);
  const __m128d magic = _mm_set1_pd(0x1p52);
  __m128d e = _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(exponentBits, _mm_castpd_si128(magic))),
                         _mm_set1_pd(0x1p52 + 1023));
  const __m128d large = _mm_cmpgt_pd(m, _mm_set1_pd(std::numbers::sqrt2));
  m = Select(large, _mm_mul_pd(m, _mm_set1_pd(0.5)), m);
  e = _mm_add_pd(e, _mm_and_pd(large, _mm_set1_pd(1.0)));

  const __m128d f = _mm_div_pd(_mm_sub_pd(m, _mm_set1_pd(1.0)), _mm_add_pd(m, _mm_set1_pd(1.0)));
  const __m128d logM = _mm_mul_pd(_mm_add_pd(f, f), LogSeries(_mm_mul_pd(f, f)));
  return _mm_add_pd(_mm_mul_pd(e, _mm_set1_pd(kLn2High)),
                    _mm_add_pd(_mm_mul_pd(e, _mm_set1_pd(kLn2Low)), logM));
}

// x = k ln 2 + r, so e^x = 2^k e^r.
[[gnu::always_inline]] inline __m128d Exp(__m128d x) {
  const __m128d underflows = _mm_cmplt_pd(x, _mm_set1_pd(kMinExponent));
  x = _mm_min_pd(_mm_max_pd(x, _mm_set1_pd(kMinExponent)), _mm_set1_pd(kMaxExponent));
  const __m128i k = _mm_cvtpd_epi32(_mm_mul_pd(x, _mm_set1_pd(1 / std::numbers::ln2)));
  const __m128d kd = _mm_cvtepi32_pd(k);
  const __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(kd, _mm_set1_pd(kLn2High))),
                               _mm_mul_pd(kd, _mm_set1_pd(kLn2Low)));
  const __m128i k64 = _mm_unpacklo_epi32(k, _mm_srai_epi32(k, 31));
  const __m128i scaleBits = _mm_slli_epi64(_mm_add_epi64(k64, _mm_set1_epi64x(1023)), 52);
  const __m128d result = _mm_mul_pd(Polynomial(r, kExpSeries), _mm_castsi128_pd(scaleBits));
  return _mm_andnot_pd(underflows, result);
}

__m128d LoadPair(const float* values) {
  return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(values))));
}

void StorePair(__m128d values, float* out) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(_mm_cvtpd_ps(values)));
}

// Runs pair(i) over the pairs, and single(i) on an odd last value.
template <typename Pair, typename Single>
void ForEachPair(size_t size, Pair pair, Single single) {
  size_t i = 0;
  for (; i + 1 < size; i += 2) pair(i);
  if (i < size) single(i);
}

}  // namespace

void LogOfEach(std::span<const float> in, std::span<float> out) {
  ForEachPair(
      in.size(), [&](size_t i) { StorePair(Log(LoadPair(&in[i])), &out[i]); },
      [&](size_t i) {
        out[i] = static_cast<float>(_mm_cvtsd_f64(Log(_mm_set1_pd(double{in[i]}))));
      });
}

void ExpOfEach(std::span<const double> in, std::span<double> out) {
  ForEachPair(
      in.size(), [&](size_t i) { _mm_storeu_pd(&out[i], Exp(_mm_loadu_pd(&in[i]))); },
      [&](size_t i) { out[i] = _mm_cvtsd_f64(Exp(_mm_set1_pd(in[i]))); });
}

}  // namespace kavrel::apm
