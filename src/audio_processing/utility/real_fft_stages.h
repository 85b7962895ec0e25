// The stages of the real FFT (see real_fft.h). They are templates over the sample type, so that the
// same code transforms one signal as floats, or four signals at once as Float4.
//
// The n real samples are taken as n/2 complex points. These go through a complex FFT, whose result
// is then untangled into the spectrum of the real signal.
#pragma once

#include <bit>
#include <cstddef>
#include <span>
#include <utility>

namespace kavrel::apm {

/// A view of the work areas that KavrelRdft_MakeTwiddles and KavrelRdft_MakeCosines have filled.
struct RdftTables {
  RdftTables(const int* ip, const float* w)
      : twiddles(w),
        cosines(w + ip[0]),
        cosineCount(static_cast<size_t>(ip[1])),
        reversed(ip + 2),
        reversedBits(HalfIndexBits(2 * static_cast<size_t>(ip[0]))) {}

  /// Half the bits of an index below `points`, rounded down.
  static constexpr int HalfIndexBits(size_t points) { return std::countr_zero(points) / 2; }

  const float* twiddles;
  const float* cosines;
  size_t cosineCount;
  const int* reversed;  ///< Every number of reversedBits bits, with the bits in reverse order.
  int reversedBits;
};

template <typename T>
struct Complex {
  friend Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
  friend Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }

  Complex Times(Complex<float> b) const { return {re * b.re - im * b.im, re * b.im + im * b.re}; }
  Complex PlusITimes(Complex b) const { return {re - b.im, im + b.re}; }
  Complex MinusITimes(Complex b) const { return {re + b.im, im - b.re}; }
  Complex PlusConjugate(Complex b) const { return {re + b.re, im - b.im}; }
  Complex MinusConjugate(Complex b) const { return {re - b.re, im + b.im}; }

  T re;
  T im;
};

/// Interleaved complex points. Exchanging the real and imaginary parts on the way in and out turns
/// a forward transform into a backward one at no cost.
template <typename T, bool kExchanged = false>
struct ComplexPoints {
  static constexpr size_t kRe = kExchanged ? 1 : 0;
  static constexpr size_t kIm = 1 - kRe;

  Complex<T> Get(size_t i) const { return {values[2 * i + kRe], values[2 * i + kIm]}; }

  void Set(size_t i, Complex<T> value) const {
    values[2 * i + kRe] = value.re;
    values[2 * i + kIm] = value.im;
  }

  T* values;
};

/// Swaps each point with the one at its bit-reversed index. An index is an upper half, perhaps one
/// middle bit, and a lower half; reversing it reverses and exchanges the halves.
template <typename T, size_t kSize>
void KavrelRdft_BitReverse(std::span<T, kSize> a, const RdftTables& tables) {
  const size_t count = a.size() / 2;
  const int halfBits = RdftTables::HalfIndexBits(count);
  const size_t halfCount = size_t{1} << halfBits;
  const size_t upperUnit = count / halfCount;
  const auto reversed = [&](size_t half) {
    return static_cast<size_t>(tables.reversed[half]) >> (tables.reversedBits - halfBits);
  };
  for (size_t middle = 0; middle < upperUnit; middle += halfCount) {
    for (size_t p = 1; p < halfCount; ++p) {
      for (size_t q = 0; q < p; ++q) {
        const size_t i = p * upperUnit + middle + reversed(q);
        const size_t j = q * upperUnit + middle + reversed(p);
        std::swap(a[2 * i], a[2 * j]);
        std::swap(a[2 * i + 1], a[2 * j + 1]);
      }
    }
  }
}

/// The radix-4 butterflies of one block of 4 x `span` points. With bit-reversed input all of them
/// share one twiddle u; rotate(value, k) multiplies by its k-th power.
template <typename Points, typename Rotate>
inline void Radix4Block(Points points, size_t start, size_t span, Rotate rotate) {
  for (size_t i = start; i < start + span; ++i) {
    const auto x0 = points.Get(i);
    const auto x1 = points.Get(i + span);
    const auto x2 = points.Get(i + 2 * span);
    const auto x3 = points.Get(i + 3 * span);
    points.Set(i, (x0 + x1) + (x2 + x3));
    points.Set(i + span, rotate((x0 - x1).PlusITimes(x2 - x3), 1));
    points.Set(i + 2 * span, rotate((x0 + x1) - (x2 + x3), 2));
    points.Set(i + 3 * span, rotate((x0 - x1).MinusITimes(x2 - x3), 3));
  }
}

template <typename Points>
inline void Radix4Stage(Points points, size_t count, size_t span, const RdftTables& tables) {
  Radix4Block(points, 0, span, [](auto value, int) { return value; });  // Its twiddle is 1.
  for (size_t block = 1; block * 4 * span < count; ++block) {
    const Complex<float> u{tables.twiddles[2 * block], tables.twiddles[2 * block + 1]};
    const Complex<float> u2 = u.Times(u);
    const Complex<float> powers[] = {u, u2, u2.Times(u)};
    Radix4Block(points, block * 4 * span, span,
                [&](auto value, int power) { return value.Times(powers[power - 1]); });
  }
}

/// A complex FFT from bit-reversed to natural order.
template <typename Points>
inline void ComplexButterflies(Points points, size_t count, const RdftTables& tables) {
  size_t span = 1;
  for (; 4 * span <= count; span *= 4) {
    Radix4Stage(points, count, span, tables);
  }
  if (span < count) {  // An odd power of two ends on a radix-2 stage.
    for (size_t i = 0; i < span; ++i) {
      const auto x0 = points.Get(i);
      const auto x1 = points.Get(i + span);
      points.Set(i, x0 + x1);
      points.Set(i + span, x0 - x1);
    }
  }
}

template <typename T, size_t kSize>
void KavrelRdft_ComplexForward(std::span<T, kSize> a, const RdftTables& tables) {
  ComplexButterflies(ComplexPoints<T>{a.data()}, a.size() / 2, tables);
}

template <typename T, size_t kSize>
void KavrelRdft_ComplexBackward(std::span<T, kSize> a, const RdftTables& tables) {
  ComplexButterflies(ComplexPoints<T, true>{a.data()}, a.size() / 2, tables);
}

/// Converts between the spectrum of the complex points and that of the real signal, a pair of
/// mirrored bins at a time. `direction` is 1 toward the real spectrum and -1 away from it.
template <typename T, size_t kSize>
inline void MixMirroredBins(std::span<T, kSize> a, float direction, const RdftTables& tables) {
  const ComplexPoints<T> points{a.data()};
  const size_t count = a.size() / 2;
  const size_t stride = 2 * tables.cosineCount / count;
  for (size_t k = 1; k < count / 2; ++k) {
    const Complex<float> weight{0.5F - tables.cosines[tables.cosineCount - k * stride],
                                direction * tables.cosines[k * stride]};
    const Complex<T> bin = points.Get(k);
    const Complex<T> mirror = points.Get(count - k);
    const Complex<T> exchange = bin.MinusConjugate(mirror).Times(weight);
    points.Set(k, bin - exchange);
    points.Set(count - k, mirror.PlusConjugate(exchange));
  }
}

template <typename T, size_t kSize>
void KavrelRdft_RealForwardPost(std::span<T, kSize> a, const RdftTables& tables) {
  MixMirroredBins(a, 1.0F, tables);
  const T nyquist = a[0] - a[1];
  a[0] = a[0] + a[1];
  a[1] = nyquist;
}

template <typename T, size_t kSize>
void KavrelRdft_RealBackwardPre(std::span<T, kSize> a, const RdftTables& tables) {
  a[1] = (a[0] - a[1]) * 0.5F;
  a[0] = a[0] - a[1];
  MixMirroredBins(a, -1.0F, tables);
}

template <typename T, size_t kSize>
void RealFftForward(std::span<T, kSize> a, const RdftTables& tables) {
  KavrelRdft_BitReverse(a, tables);
  KavrelRdft_ComplexForward(a, tables);
  KavrelRdft_RealForwardPost(a, tables);
}

template <typename T, size_t kSize>
void RealFftInverse(std::span<T, kSize> a, const RdftTables& tables) {
  KavrelRdft_RealBackwardPre(a, tables);
  KavrelRdft_BitReverse(a, tables);
  KavrelRdft_ComplexBackward(a, tables);
}

}  // namespace kavrel::apm
