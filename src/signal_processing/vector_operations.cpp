#include "signal_processing/vector_operations.h"

#include <algorithm>
#include <cstring>

#include "signal_processing/fixed_point.h"

namespace kavrel {
namespace {

// out[i] = the low 16 bits of element(i).
template <typename Element>
void GenerateWrapped(int16_t* out, int length, Element element) {
  for (int i = 0; i < length; ++i) out[i] = WrapTo<int16_t>(element(i));
}

}  // namespace

void KavrelSpl_FillInt16(int16_t* vector, int16_t value, int length) {
  std::fill_n(vector, length, value);
}

void KavrelSpl_FillInt32(int32_t* vector, int32_t value, int length) {
  std::fill_n(vector, length, value);
}

void KavrelSpl_CopyReversedInt16(int16_t* outLast, const int16_t* in, int length) {
  for (int i = 0; i < length; ++i) outLast[-i] = in[i];
}

int KavrelSpl_CopyTailInt16(const int16_t* in, int inLength, int count, int16_t* out) {
  if (count <= 0) return 0;
  std::memmove(out, in + (inLength - count), static_cast<size_t>(count) * sizeof(*out));
  return count;
}

void KavrelSpl_ShiftInt16Vector(int16_t* out, int length, const int16_t* in, int shift) {
  GenerateWrapped(out, length, [=](int i) { return WrapShiftLeft32(in[i], -shift); });
}

void KavrelSpl_ShiftInt32Vector(int32_t* out, int length, const int32_t* in, int shift) {
  for (int i = 0; i < length; ++i) out[i] = WrapShiftLeft32(in[i], -shift);
}

void KavrelSpl_ShiftInt32ToInt16Vector(int16_t* out, int length, const int32_t* in, int shift) {
  GenerateWrapped(out, length, [=](int i) { return WrapShiftLeft32(in[i], -shift); });
}

void KavrelSpl_ScaleVector(const int16_t* in, int16_t* out, int16_t gain, int length, int shift) {
  GenerateWrapped(out, length, [=](int i) { return (gain * in[i]) >> shift; });
}

void KavrelSpl_ScaleVectorSat(const int16_t* in, int16_t* out, int16_t gain, int length,
                              int shift) {
  for (int i = 0; i < length; ++i) out[i] = SaturateTo<int16_t>((gain * in[i]) >> shift);
}

void KavrelSpl_ScaleAndAddVectors(const int16_t* in1, int16_t gain1, int shift1, const int16_t* in2,
                                  int16_t gain2, int shift2, int16_t* out, int length) {
  GenerateWrapped(out, length, [=](int i) {
    return WrapAdd32((in1[i] * gain1) >> shift1, (in2[i] * gain2) >> shift2);
  });
}

void KavrelSpl_WeightedSumVectors(const int16_t* in1, int16_t gain1, const int16_t* in2,
                                  int16_t gain2, int shift, int16_t* out, int length) {
  const int32_t half = WrapShiftLeft32(1, shift - 1);
  GenerateWrapped(out, length, [=](int i) {
    return WrapAdd32(WrapAdd32(in1[i] * gain1, in2[i] * gain2), half) >> shift;
  });
}

void KavrelSpl_MultiplyReversedWindow(int16_t* out, const int16_t* in, const int16_t* windowLast,
                                      int length, int shift) {
  GenerateWrapped(out, length, [=](int i) { return (in[i] * windowLast[-i]) >> shift; });
}

void KavrelSpl_MultiplyVectors(int16_t* out, const int16_t* in1, const int16_t* in2, int length,
                               int shift) {
  GenerateWrapped(out, length, [=](int i) { return (in1[i] * in2[i]) >> shift; });
}

void KavrelSpl_AddVectorsShifted(int16_t* out, const int16_t* in1, const int16_t* in2, int length,
                                 int shift) {
  GenerateWrapped(out, length, [=](int i) { return (in1[i] + in2[i]) >> shift; });
}

void KavrelSpl_AddAffineVector(int16_t* out, const int16_t* in, int16_t gain, int32_t add,
                               int shift, int length) {
  GenerateWrapped(out, length,
                  [=](int i) { return WrapAdd32(out[i], WrapAdd32(in[i] * gain, add) >> shift); });
}

void KavrelSpl_AffineVector(int16_t* out, const int16_t* in, int16_t gain, int32_t add, int shift,
                            int length) {
  GenerateWrapped(out, length, [=](int i) { return WrapAdd32(in[i] * gain, add) >> shift; });
}

}  // namespace kavrel
