// A mixed-radix complex FFT after R. C. Singleton, "An algorithm for computing the mixed radix fast
// Fourier transform" (1969): decimation in frequency, then a permutation into natural order.
#pragma once

#include <array>
#include <span>

namespace kavrel::xuno {

/// Unlike std::complex, multiplies without a library call for infinities.
struct Complex {
  double re;
  double im;

  friend Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
  friend Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
  friend Complex operator*(double factor, Complex a) { return {factor * a.re, factor * a.im}; }
  friend Complex operator*(Complex a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
  }
  Complex Conjugate() const { return {re, -im}; }
};

/// Scratch space. Nothing in it outlasts a call.
struct XunoFftWork {
  static constexpr int kMaxLength = 256;  ///< Of one dimension.
  static constexpr int kMaxRadix = 23;

  std::array<Complex, kMaxLength> line;
  std::array<Complex, kMaxRadix> roots;
};

/// Transforms in place; the first dimension varies fastest, and a dimension of 0 ends the list.
/// `sign` is that of the exponent. A positive `scale` divides the result, a negative one divides it
/// by the total length, and 0 leaves it alone. Returns 0, or -1 with the data untouched if a
/// dimension is negative or too much for the work area or the arrays.
[[nodiscard]] int KavrelXuno_ComplexFft(std::span<const int> dimensions, std::span<double> re,
                                        std::span<double> im, int sign, double scale,
                                        XunoFftWork& work);

}  // namespace kavrel::xuno
