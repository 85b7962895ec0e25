/*
 * Transforms complex data of one or more dimensions in place, with a mixed-radix FFT. The lengths
 * are checked before any data changes; then each dimension is done in turn. ForwardAlong copies
 * every line into the caller's work area, RunStages transforms it there, and DigitReversal tells
 * where each frequency ended up for the copy back. A work area must not serve two calls at once.
 */
#include "codecs/xuno/dsp/fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kavrel::xuno {
namespace {

constexpr int kMaxFactors = 11;
constexpr double kSin60 = 0.8660254037844386;
constexpr double kCos72 = 0.3090169943749474;
constexpr double kSin72 = 0.9510565162951535;
// The cosines of 72 and 144 degrees add up to -1/2.
constexpr double kCos144 = -0.5 - kCos72;
constexpr double kSin144 = 0.6180339887498948 * kSin72;

struct Factors {
  std::array<int, kMaxFactors> radix{};
  int count = 0;

  void Add(int factor) { radix[count++] = factor; }
};
// The smallest factor is 2, so a length of up to 2^11 has at most 11 factors and fits the array.
static_assert(XunoFftWork::kMaxLength <= 1 << kMaxFactors);

/// The roots of the square factors, the other factors, then the roots in reverse: 240 is 4 3 5 4.
Factors Factorize(int length) {
  Factors factors;
  const auto takeSquares = [&](int root) {
    // `length` shrinks as factors are taken, and the later steps see only what is left. It must
    // not be 0, which would divide evenly for ever.
    for (; length % (root * root) == 0; length /= root * root) factors.Add(root);
  };
  takeSquares(4);
  for (int root = 3; root * root <= length; root += 2) takeSquares(root);
  // A remaining 4 is kept whole for the radix-4 butterfly, while 12 becomes 2 3 2.
  if (length > 4) takeSquares(2);
  const int squares = factors.count;

  if (length == 4) {
    factors.Add(4);
  } else {
    // With the squares gone each prime occurs at most once, so the loop can move on after a hit.
    for (int prime = 2; length > 1; ++prime) {
      if (length % prime != 0) continue;
      factors.Add(prime);
      length /= prime;
    }
  }
  for (int i = squares - 1; i >= 0; --i) factors.Add(factors.radix[i]);
  return factors;
}

bool FitsWorkArea(int length) {
  // The range check has to come first, since a longer length could overrun the factors. Zero does
  // not reach this, as the caller cuts the dimensions there.
  if (length < 0 || length > XunoFftWork::kMaxLength) return false;
  return std::ranges::max(Factorize(length).radix) <= XunoFftWork::kMaxRadix;
}

Complex UnitRoot(int k, int n) {
  const double angle = -2 * std::numbers::pi * k / n;
  return {std::cos(angle), std::sin(angle)};
}

Complex TimesMinusJ(Complex z) { return {z.im, -z.re}; }

// The butterflies: forward transforms of the points x[0], x[step], x[2 * step], ...

void Radix2(Complex* x, int step) {
  const Complex difference = x[0] - x[step];
  x[0] = x[0] + x[step];
  x[step] = difference;
}

void Radix3(Complex* x, int step) {
  const Complex sum = x[step] + x[2 * step];
  // The two roots other than 1 have a cosine of -1/2 and opposite sines, so both outputs share
  // `even` and `odd`.
  const Complex even = x[0] - 0.5 * sum;
  const Complex odd = kSin60 * TimesMinusJ(x[step] - x[2 * step]);
  x[0] = x[0] + sum;
  x[step] = even + odd;
  x[2 * step] = even - odd;
}

void Radix4(Complex* x, int step) {
  const Complex evenSum = x[0] + x[2 * step];
  const Complex evenDifference = x[0] - x[2 * step];
  const Complex oddSum = x[step] + x[3 * step];
  const Complex oddDifference = TimesMinusJ(x[step] - x[3 * step]);
  x[0] = evenSum + oddSum;
  x[step] = evenDifference + oddDifference;
  x[2 * step] = evenSum - oddSum;
  x[3 * step] = evenDifference - oddDifference;
}

void Radix5(Complex* x, int step) {
  const Complex outerSum = x[step] + x[4 * step];
  const Complex innerSum = x[2 * step] + x[3 * step];
  const Complex outerDifference = TimesMinusJ(x[step] - x[4 * step]);
  const Complex innerDifference = TimesMinusJ(x[2 * step] - x[3 * step]);
  const Complex even1 = x[0] + kCos72 * outerSum + kCos144 * innerSum;
  const Complex even2 = x[0] + kCos144 * outerSum + kCos72 * innerSum;
  const Complex odd1 = kSin72 * outerDifference + kSin144 * innerDifference;
  // The second output doubles the angles: 144 degrees becomes 288, whose sine is minus that of 72,
  // hence the minus sign.
  const Complex odd2 = kSin144 * outerDifference - kSin72 * innerDifference;
  x[0] = x[0] + outerSum + innerSum;
  x[step] = even1 + odd1;
  x[2 * step] = even2 + odd2;
  x[3 * step] = even2 - odd2;
  x[4 * step] = even1 - odd1;
}

void AnyRadix(Complex* x, int step, std::span<const Complex> roots) {
  const int radix = static_cast<int>(roots.size());
  // Every output needs all inputs, so nothing may be written back until the last sum is done. The
  // cost grows with the square of the radix.
  std::array<Complex, XunoFftWork::kMaxRadix> out{};
  for (int k = 0; k < radix; ++k) {
    for (int n = 0; n < radix; ++n) out[k] = out[k] + x[n * step] * roots[n * k % radix];
  }
  for (int k = 0; k < radix; ++k) x[k * step] = out[k];
}

/// Splits every run of `span` points into `radix` runs that can be transformed apart.
template <typename Butterfly>
void RunStage(std::span<Complex> line, int span, int radix, Butterfly butterfly) {
  const int step = span / radix;
  const Complex advance = UnitRoot(1, span);
  Complex rotation{1, 0};
  for (int offset = 0; offset < step; ++offset) {
    for (size_t first = offset; first < line.size(); first += span) {
      Complex* x = &line[first];
      butterfly(x, step);
      // At offset 0 all factors are 1. Elsewhere point k of the butterfly is turned by offset * k
      // / span of a turn, which makes the shorter runs independent.
      if (offset == 0) continue;
      Complex power = rotation;
      for (int k = 1; k < radix; ++k) {
        x[k * step] = x[k * step] * power;
        power = power * rotation;
      }
    }
    // The correction keeps the recurrence on the unit circle.
    rotation = rotation * advance;
    // One Newton step toward length 1, without a square root: a squared length of 1.0002 gives a
    // factor of 0.9999.
    rotation = (1.5 - 0.5 * (rotation * rotation.Conjugate()).re) * rotation;
  }
}

/// A forward transform that leaves the result in digit-reversed order.
void RunStages(int length, const Factors& factors, XunoFftWork& work) {
  const auto line = std::span(work.line).first(length);
  int span = length;
  for (const int radix : std::span(factors.radix).first(factors.count)) {
    switch (radix) {
      case 2: RunStage(line, span, radix, Radix2); break;
      case 3: RunStage(line, span, radix, Radix3); break;
      case 4: RunStage(line, span, radix, Radix4); break;
      case 5: RunStage(line, span, radix, Radix5); break;
      default: {
        const auto roots = std::span(work.roots).first(radix);
        // Worked out once per stage, as every butterfly of the stage uses the same roots.
        for (int k = 0; k < radix; ++k) roots[k] = UnitRoot(k, radix);
        RunStage(line, span, radix, [roots](Complex* x, int step) { AnyRadix(x, step, roots); });
      }
    }
    // For 240 the spans are 240, 60, 20 and 4.
    span /= radix;
  }
}

/// Where RunStages leaves each frequency.
std::array<int, XunoFftWork::kMaxLength> DigitReversal(int length, const Factors& factors) {
  std::array<int, XunoFftWork::kMaxLength> position{};
  int known = 1;
  for (const int radix : std::span(factors.radix).first(factors.count)) {
    length /= radix;
    // Each factor copies the known positions, moved on by one more run. For 6 = 2 * 3 the first
    // pass gives 0 3 and the second 0 3 1 4 2 5, so frequency 1 lies at place 3.
    for (int k = known; k < known * radix; ++k) position[k] = position[k - known] + length;
    known *= radix;
  }
  return position;
}

void ForwardAlong(int length, size_t stride, std::span<double> re, std::span<double> im,
                  XunoFftWork& work) {
  const Factors factors = Factorize(length);
  const auto position = DigitReversal(length, factors);
  // For dimensions 4 and 3 the second pass has a stride of 4: one plane of 12 values with lines
  // starting at 0 to 3. The size must be a multiple of stride * length.
  for (size_t plane = 0; plane < re.size(); plane += stride * length) {
    for (size_t first = plane; first < plane + stride; ++first) {
      for (int n = 0; n < length; ++n) {
        work.line[n] = {re[first + n * stride], im[first + n * stride]};
      }
      RunStages(length, factors, work);
      for (int k = 0; k < length; ++k) {
        re[first + k * stride] = work.line[position[k]].re;
        im[first + k * stride] = work.line[position[k]].im;
      }
    }
  }
}

}  // namespace

int KavrelXuno_ComplexFft(std::span<const int> dimensions, std::span<double> re,
                          std::span<double> im, int sign, double scale, XunoFftWork& work) {
  // The list ends at the first zero, if there is one.
  dimensions = {dimensions.begin(), std::ranges::find(dimensions, 0)};
  size_t total = 1;
  for (const int length : dimensions) {
    if (!FitsWorkArea(length)) return -1;
    total *= length;
    // Checking after every factor keeps the product small enough not to overflow.
    if (total > std::min(re.size(), im.size())) return -1;
  }

  // Exchanging the real and imaginary parts reverses the direction.
  if (sign > 0) std::swap(re, im);
  // The first dimension is the one whose neighbours are adjacent in memory.
  size_t stride = 1;
  for (const int length : dimensions) {
    ForwardAlong(length, stride, re.first(total), im.first(total), work);
    stride *= length;
  }

  if (scale == 0 || scale == 1 || dimensions.empty()) return 0;
  // A positive scale is a divisor, and a negative one stands for the number of points: -1 with 240
  // points multiplies by 1/240.
  const double factor = 1 / (scale > 0 ? scale : static_cast<double>(total));
  for (size_t n = 0; n < total; ++n) {
    re[n] *= factor;
    im[n] *= factor;
  }
  return 0;
}

}  // namespace kavrel::xuno
