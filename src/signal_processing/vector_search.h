// Extremes of a vector. Of equal extremes the first wins, and a length of 0 or less gives 0.
#pragma once

#include <cstdint>

namespace kavrel {

/// The largest magnitude, limited to the largest positive value of the type.
int16_t KavrelSpl_MaxAbsInt16(const int16_t* vector, int length);
int32_t KavrelSpl_MaxAbsInt32(const int32_t* vector, int length);

/// The largest value. It alone reads the first element whatever the length.
int32_t KavrelSpl_MaxInt32(const int32_t* vector, int length);

int KavrelSpl_IndexOfMaxAbsInt16(const int16_t* vector, int length);
int KavrelSpl_IndexOfMaxInt16(const int16_t* vector, int length);
int KavrelSpl_IndexOfMaxInt32(const int32_t* vector, int length);
int KavrelSpl_IndexOfMinInt32(const int32_t* vector, int length);

/// The largest magnitude without a limit: 0..32768.
int32_t PeakMagnitude(const int16_t* vector, int length);

}  // namespace kavrel
