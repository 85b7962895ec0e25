/*
 * Filters 16-bit samples with Q12 coefficients. The first three filters use Convolve and take
 * their history directly from memory before the current sample, so the caller must provide those
 * samples ahead of the buffer. KavrelSpl_FilterAr takes it from state arrays instead, and also
 * feeds back the part of each output that rounding cut off.
 */
#include "signal_processing/filters.h"

#include <algorithm>

#include "signal_processing/fixed_point.h"
#include "signal_processing/vector_operations.h"

namespace kavrel {
namespace {

constexpr int kCoefficientBits = 12;

// The extremes of a Q12 sum that still rounds to a 16-bit sample.
constexpr int32_t kLowestSumQ12 = -(1 << 27);
// Rounding adds 2048, so this sum gives 32767; one more would give 32768 and wrap.
constexpr int32_t kHighestSumQ12 = (1 << 27) - 2049;

int16_t RoundQ12(int32_t sum) {
  return WrapTo<int16_t>(
      RoundingShiftRight(std::clamp(sum, kLowestSumQ12, kHighestSumQ12), kCoefficientBits));
}

// The sum of coefficients[j] * now[-j] for first <= j < count.
int32_t Convolve(const int16_t* coefficients, int first, int count, const int16_t* now) {
  int32_t sum = 0;
  // A partial sum may wrap without harm if the full sum fits in 32 bits.
  for (int j = count - 1; j >= first; --j) sum = WrapAdd32(sum, coefficients[j] * now[-j]);
  return sum;
}

// The sum of a[j] * out[n - j] for j >= 1, where the values before out[0] end at stateEnd.
int64_t Feedback(const int16_t* a, int count, const int16_t* out, int n, const int16_t* stateEnd) {
  int64_t sum = 0;
  // For n = 0 and j = 1 this reads stateEnd[-1], the newest state. The state must hold at least
  // count - 1 values.
  for (int j = 1; j < count; ++j) sum += int64_t{a[j]} * (j <= n ? out[n - j] : stateEnd[n - j]);
  return sum;
}

void KeepNewest(int16_t* state, int stateLength, const int16_t* values, int length) {
  // With 5 states and 3 new values, the last 2 states move to the front and the new ones follow.
  const int fresh = std::min(length, stateLength);
  const int kept = KavrelSpl_CopyTailInt16(state, stateLength, stateLength - fresh, state);
  KavrelSpl_CopyTailInt16(values, length, fresh, state + kept);
}

}  // namespace

void KavrelSpl_FilterMaQ12(const int16_t* in, int16_t* out, const int16_t* b, int numCoeffs,
                           int length) {
  for (int i = 0; i < length; ++i) out[i] = RoundQ12(Convolve(b, 0, numCoeffs, in + i));
}

void KavrelSpl_FilterArQ12(const int16_t* in, int16_t* out, const int16_t* a, int numCoeffs,
                           int length) {
  for (int i = 0; i < length; ++i) {
    // Starts at coefficient 1, so out[i] is not read before it is written.
    out[i] = RoundQ12(WrapSub32(a[0] * in[i], Convolve(a, 1, numCoeffs, out + i)));
  }
}

int KavrelSpl_DownsampleFir(const int16_t* in, int inLength, int16_t* out, int outLength,
                            const int16_t* b, int numCoeffs, int factor, int delay) {
  // Delay 2, factor 4 and 3 outputs need 11 input samples.
  if (inLength < delay + factor * (outLength - 1) + 1) return -1;
  for (int k = 0, position = delay; k < outLength; ++k, position += factor) {
    out[k] = RoundQ12(Convolve(b, 0, numCoeffs, in + position));
  }
  return 0;
}

int KavrelSpl_FilterAr(const int16_t* a, int orderPlusOne, const int16_t* in, int length,
                       int16_t* stateHigh, int stateLength, int16_t* stateLow, int16_t* outHigh,
                       int16_t* outLow) {
  if (length <= 0) return 0;
  for (int n = 0; n < length; ++n) {
    const int64_t high = Feedback(a, orderPlusOne, outHigh, n, stateHigh + stateLength);
    const int64_t low = Feedback(a, orderPlusOne, outLow, n, stateLow + stateLength);
    // a[0] is not read; the input counts with a gain of one. The low sum is in Q24 and is brought
    // to Q12.
    const int64_t exact = std::clamp<int64_t>(
        (int64_t{in[n]} << kCoefficientBits) - high + (-low >> kCoefficientBits), kLowestSumQ12,
        kHighestSumQ12);
    outHigh[n] = WrapTo<int16_t>(RoundingShiftRight(exact, kCoefficientBits));
    // An exact value of 6000 gives a high part of 1 and a low part of 1904.
    outLow[n] = WrapTo<int16_t>(exact - (int64_t{outHigh[n]} << kCoefficientBits));
  }
  // The old states are needed until the loop ends.
  KeepNewest(stateHigh, stateLength, outHigh, length);
  KeepNewest(stateLow, stateLength, outLow, length);
  return length;
}

}  // namespace kavrel
