/*
 * Computes energy and correlations, all through KavrelSpl_DotProductScaled. Energy and
 * autocorrelation choose their shift from the vector's peak, so their results mean something only
 * together with *scale; cross-correlation takes the shift from its caller.
 */
#include "signal_processing/correlation.h"

#include <algorithm>
#include <cstddef>

#include "signal_processing/arithmetic.h"
#include "signal_processing/vector_search.h"

namespace kavrel {

int32_t KavrelSpl_DotProductScaled(const int16_t* a, const int16_t* b, int length, int shift) {
  int32_t sum = 0;
  for (int i = 0; i < length; ++i) sum = WrapAdd32(sum, (a[i] * b[i]) >> shift);
  return sum;
}

int KavrelSpl_ScalingForSquare(const int16_t* vector, int length, int times) {
  const int32_t peak = PeakMagnitude(vector, length);
  if (peak == 0) return 0;
  const int neededBits = KavrelSpl_BitLength(static_cast<uint32_t>(times));
  // A peak of 20000 squared leaves 2 spare bits and 100 terms need 7, so the shift is 5.
  return std::max(neededBits - KavrelSpl_NormInt32(peak * peak), 0);
}

int32_t KavrelSpl_Energy(const int16_t* vector, int length, int* scale) {
  *scale = KavrelSpl_ScalingForSquare(vector, length, length);
  return KavrelSpl_DotProductScaled(vector, vector, length, *scale);
}

int KavrelSpl_AutoCorrelation(const int16_t* in, int length, int order, int32_t* correlation,
                              int* scale) {
  // The output needs room for this many values. Lags at or beyond the length are written as 0.
  const int lags = (order < 0 ? length : order) + 1;
  *scale = KavrelSpl_ScalingForSquare(in, length, length);
  for (int lag = 0; lag < lags; ++lag) {
    correlation[lag] =
        lag < length ? KavrelSpl_DotProductScaled(in, in + lag, length - lag, *scale) : 0;
  }
  return lags;
}

void KavrelSpl_CrossCorrelation(int32_t* out, const int16_t* seq1, const int16_t* seq2, int length,
                                int lags, int shift, int step) {
  for (ptrdiff_t lag = 0; lag < lags; ++lag) {
    // With a negative step, samples before seq2 are read.
    out[lag] = KavrelSpl_DotProductScaled(seq1, seq2 + lag * step, length, shift);
  }
}

}  // namespace kavrel
