// Dot products, energy and correlation of 16-bit vectors. Each product is shifted right (by 0..31)
// before it is added, and the 32-bit sums wrap.
#pragma once

#include <cstdint>

namespace kavrel {

/// The sum of (a[i] * b[i]) >> shift.
int32_t KavrelSpl_DotProductScaled(const int16_t* a, const int16_t* b, int length, int shift);

/// The right shift with which `times` squares of the vector's peak fit in 31 bits.
int KavrelSpl_ScalingForSquare(const int16_t* vector, int length, int times);

/// The sum of squares, shifted right by *scale, which is chosen so that the sum cannot overflow.
int32_t KavrelSpl_Energy(const int16_t* vector, int length, int* scale);

/// Lags 0..order (0..length for a negative order), all shifted right by *scale, which is chosen so
/// that none can overflow. Returns the number of lags.
int KavrelSpl_AutoCorrelation(const int16_t* in, int length, int order, int32_t* correlation,
                              int* scale);

/// out[i] = the dot product of seq1 and seq2 + i * step, for i < lags. The step may be negative.
void KavrelSpl_CrossCorrelation(int32_t* out, const int16_t* seq1, const int16_t* seq2, int length,
                                int lags, int shift, int step);

}  // namespace kavrel
