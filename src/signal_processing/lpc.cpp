/*
 * Derives linear predictors from autocorrelations by two routes. The Levinson-Durbin route works
 * on 32-bit values split in halves: for each order it divides the residual correlation by the
 * remaining prediction error to get a reflection coefficient, then raises the polynomial by one
 * order and shrinks the error. The Schur route finds the reflection coefficients alone, in 16
 * bits, and the step-up recursion turns such coefficients into a polynomial. Both routes first
 * shift the correlations by the headroom of lag 0, since only their ratios matter.
 */
#include "signal_processing/lpc.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "signal_processing/arithmetic.h"

namespace kavrel {
namespace {

constexpr int kStabilityLimitQ15 = 32750;
constexpr int kQ31ToQ27 = 4;

using HiLowVector = std::array<HiLow, kMaxLpcOrder + 1>;

// (a * b) >> 31 without the product of the low halves.
int32_t Multiply(HiLow a, HiLow b) {
  return WrapShiftLeft32(a.hi * b.hi + ((a.hi * b.low) >> 15) + ((a.low * b.hi) >> 15), 1);
}

// The energy left after prediction: mantissa * 2^-exponent, the mantissa normalised.
class PredictionError {
 public:
  explicit PredictionError(HiLow signalEnergy) : _mantissa(signalEnergy) {}

  // The reflection coefficient -residual / error in Q31, saturated.
  int32_t ReflectionFor(int32_t residual) const {
    int32_t k = KavrelSpl_DivByHiLow(WrapAbs32(residual), _mantissa.hi, _mantissa.low);
    if (residual > 0) k = WrapNegate32(k);
    // The quotient was taken against the normalised mantissa, so it still lacks 2^exponent. With
    // an exponent of 2, 0x10000000 becomes 0x40000000, but 0x20000000 would reach the sign bit and
    // saturates instead.
    if (k != 0 && KavrelSpl_NormInt32(k) < _exponent) return k < 0 ? INT32_MIN : INT32_MAX;
    return WrapShiftLeft32(k, _exponent);
  }

  // error *= 1 - k^2
  void Reduce(HiLow k) {
    const int32_t factor = WrapSub32(INT32_MAX, WrapAbs32(Multiply(k, k)));
    const int32_t reduced = Multiply(_mantissa, HiLow::Split(factor));
    // Normalising again keeps the divisor's precision as the error shrinks. For k = 0.5, a
    // mantissa of 0x40000000 drops to about 0x30000000, is shifted back to about 0x60000000, and
    // the exponent grows by 1.
    const int shift = KavrelSpl_NormInt32(reduced);
    _mantissa = HiLow::Split(WrapShiftLeft32(reduced, shift));
    _exponent += shift;
  }

 private:
  HiLow _mantissa;
  int _exponent = 0;
};

// What the predictor of order - 1 leaves of the correlation at lag `order`.
int32_t ResidualCorrelation(const HiLowVector& correlation, const HiLowVector& aQ27, size_t order) {
  int32_t sum = 0;
  for (size_t j = 1; j < order; ++j) {
    sum = WrapAdd32(sum, Multiply(correlation[j], aQ27[order - j]));
  }
  // A Q31 correlation times a Q27 coefficient gives Q27, so the sum is raised to Q31 before the
  // correlation at the new lag joins it.
  return WrapAdd32(WrapShiftLeft32(sum, kQ31ToQ27), correlation[order].Join());
}

void RaiseOrder(HiLowVector& aQ27, size_t order, int32_t kQ31) {
  // Each new a[j] needs the old a[order - j], which the loop may already have replaced, hence the
  // copy.
  const HiLowVector previous = aQ27;
  const HiLow k = HiLow::Split(kQ31);
  for (size_t j = 1; j < order; ++j) {
    aQ27[j] = HiLow::Split(WrapAdd32(previous[j].Join(), Multiply(k, previous[order - j])));
  }
  aQ27[order] = HiLow::Split(kQ31 >> kQ31ToQ27);
}

// base + k * value, rounded and saturated.
int16_t AddReflected(int16_t base, int16_t kQ15, int16_t value) {
  return SaturateTo<int16_t>(base + RoundingShiftRight(kQ15 * value, 15));
}

// -num / den in Q15 for |num| <= den.
int16_t NegatedRatioQ15(int16_t num, int16_t den) {
  // As |num| <= den, a zero den comes only with a zero num, so this also prevents 0 / 0 for an
  // all-zero correlation. Equal values would give 32768 and are held to 32767.
  if (num == 0) return 0;
  const int magnitude = std::min((std::abs(num) << 15) / den, int{INT16_MAX});
  return WrapTo<int16_t>(num > 0 ? -magnitude : magnitude);
}

// Raises the order by one per coefficient: a[j] += k * a[i + 1 - j], then k itself is appended,
// taken from Q15 to Q12. Reflections of 16384 and 8192 give 4096, 2048 and then 4096, 2560, 1024.
template <typename ShiftRight>
void StepUp(const int16_t* reflection, int order, int16_t* polynomial, ShiftRight shiftRight) {
  polynomial[0] = kUnityQ12;
  for (int i = 0; i < order; ++i) {
    const int32_t k = reflection[i];
    // Terms pair up from both ends, which lets the update run in place.
    for (int front = 1, back = i; front <= back; ++front, --back) {
      // Both old values are read before either is written. A middle term pairs with itself and
      // gets the same result twice.
      const int32_t a = polynomial[front];
      const int32_t b = polynomial[back];
      polynomial[front] = WrapTo<int16_t>(a + shiftRight(k * b, 15));
      polynomial[back] = WrapTo<int16_t>(b + shiftRight(k * a, 15));
    }
    polynomial[i + 1] = WrapTo<int16_t>(shiftRight(k, 3));
  }
}

}  // namespace

int KavrelSpl_LevinsonDurbin(const int32_t* correlation, int16_t* polynomial, int16_t* reflection,
                             int order) {
  if (order < 1 || order > kMaxLpcOrder) return 0;
  const auto lastLag = static_cast<size_t>(order);
  const int shift = KavrelSpl_NormInt32(correlation[0]);
  HiLowVector normalised;
  for (size_t i = 0; i <= lastLag; ++i) {
    normalised[i] = HiLow::Split(WrapShiftLeft32(correlation[i], shift));
  }

  HiLowVector aQ27;
  PredictionError error(normalised[0]);
  for (size_t i = 1; i <= lastLag; ++i) {
    const int32_t kQ31 = error.ReflectionFor(ResidualCorrelation(normalised, aQ27, i));
    const HiLow k = HiLow::Split(kQ31);
    reflection[i - 1] = k.hi;
    // By now the reflection array already holds the coefficients up to this one, while the
    // polynomial is written only after the last order succeeds.
    if (i > 1 && std::abs(k.hi) > kStabilityLimitQ15) return 0;
    RaiseOrder(aQ27, i, kQ31);
    error.Reduce(k);
  }

  polynomial[0] = kUnityQ12;
  for (size_t i = 1; i <= lastLag; ++i) {
    // Q27 to Q12. The sum is formed in 64 bits because the added half could overflow 32.
    polynomial[i] = WrapTo<int16_t>(RoundingShiftRight(int64_t{aQ27[i].Join()}, 15));
  }
  return 1;
}

void KavrelSpl_AutocorrToReflection(const int32_t* correlation, int order, int16_t* reflection) {
  // Zeroing first means that a rejected order or an early end of the recursion leaves zeros
  // behind.
  std::fill_n(reflection, order, int16_t{0});
  if (order < 1 || order > kMaxLpcOrder) return;
  const auto count = static_cast<size_t>(order);
  const int shift = KavrelSpl_NormInt32(correlation[0]);
  std::array<int16_t, kMaxLpcOrder + 1> p{};
  for (size_t i = 0; i <= count; ++i) {
    p[i] = HiLow::Split(WrapShiftLeft32(correlation[i], shift)).hi;
  }
  auto w = p;

  // p[0] is the remaining error and p[1] the next residual. For 16384 and 8192, k is -16384 and
  // p[0] falls to 12288.
  for (size_t n = 0; n < count && std::abs(p[1]) <= p[0]; ++n) {
    const int16_t k = NegatedRatioQ15(p[1], p[0]);
    reflection[n] = k;
    p[0] = AddReflected(p[0], k, p[1]);
    for (size_t m = 1; m < count - n; ++m) {
      // p[m + 1] must still hold its old value for the line below, so m has to run upwards.
      p[m] = AddReflected(p[m + 1], k, w[m]);
      w[m] = AddReflected(w[m], k, p[m + 1]);
    }
  }
}

void KavrelSpl_ReflectionToLpc(const int16_t* reflection, int order, int16_t* polynomial) {
  StepUp(reflection, order, polynomial, [](int32_t value, int shift) { return value >> shift; });
}

void ReflectionToLpcRounded(const int16_t* reflection, int order, int16_t* polynomial) {
  StepUp(reflection, order, polynomial, RoundingShiftRight<int32_t>);
}

}  // namespace kavrel
