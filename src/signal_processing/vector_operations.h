// Element-wise work on vectors. A length of 0 or less does nothing. Results wrap unless the name
// says "Sat", and `shift` is a right shift of 0..31 unless stated. The arithmetic functions may
// write over an input.
#pragma once

#include <cstdint>

namespace kavrel {

void KavrelSpl_FillInt16(int16_t* vector, int16_t value, int length);
void KavrelSpl_FillInt32(int32_t* vector, int32_t value, int length);

/// outLast[-i] = in[i]: `outLast` is the last element of the destination.
void KavrelSpl_CopyReversedInt16(int16_t* outLast, const int16_t* in, int length);

/// Copies the last `count` elements of `in` to the start of `out`. Returns how many it copied.
int KavrelSpl_CopyTailInt16(const int16_t* in, int inLength, int count, int16_t* out);

/// in[i] >> shift. Here the shift may have any size, and a negative one goes left.
void KavrelSpl_ShiftInt16Vector(int16_t* out, int length, const int16_t* in, int shift);
void KavrelSpl_ShiftInt32Vector(int32_t* out, int length, const int32_t* in, int shift);
void KavrelSpl_ShiftInt32ToInt16Vector(int16_t* out, int length, const int32_t* in, int shift);

/// (gain * in[i]) >> shift
void KavrelSpl_ScaleVector(const int16_t* in, int16_t* out, int16_t gain, int length, int shift);
void KavrelSpl_ScaleVectorSat(const int16_t* in, int16_t* out, int16_t gain, int length, int shift);

/// ((in1[i] * gain1) >> shift1) + ((in2[i] * gain2) >> shift2)
void KavrelSpl_ScaleAndAddVectors(const int16_t* in1, int16_t gain1, int shift1, const int16_t* in2,
                                  int16_t gain2, int shift2, int16_t* out, int length);

/// (in1[i] * gain1 + in2[i] * gain2) >> shift, rounded
void KavrelSpl_WeightedSumVectors(const int16_t* in1, int16_t gain1, const int16_t* in2,
                                  int16_t gain2, int shift, int16_t* out, int length);

/// (in[i] * windowLast[-i]) >> shift
void KavrelSpl_MultiplyReversedWindow(int16_t* out, const int16_t* in, const int16_t* windowLast,
                                      int length, int shift);

/// (in1[i] * in2[i]) >> shift
void KavrelSpl_MultiplyVectors(int16_t* out, const int16_t* in1, const int16_t* in2, int length,
                               int shift);

/// (in1[i] + in2[i]) >> shift
void KavrelSpl_AddVectorsShifted(int16_t* out, const int16_t* in1, const int16_t* in2, int length,
                                 int shift);

/// out[i] += (in[i] * gain + add) >> shift
void KavrelSpl_AddAffineVector(int16_t* out, const int16_t* in, int16_t gain, int32_t add,
                               int shift, int length);

/// out[i] = (in[i] * gain + add) >> shift
void KavrelSpl_AffineVector(int16_t* out, const int16_t* in, int16_t gain, int32_t add, int shift,
                            int length);

}  // namespace kavrel
