#include "signal_processing/vector_search.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "platform/wrapping.h"

namespace kavrel {
namespace {

// Tracking both ends keeps the loop in the element type, where it vectorises.
template <typename T>
int64_t LargestMagnitude(const T* vector, int length) {
  T lowest = 0;
  T highest = 0;
  for (int i = 0; i < length; ++i) {
    lowest = std::min(lowest, vector[i]);
    highest = std::max(highest, vector[i]);
  }
  return std::max<int64_t>(highest, -int64_t{lowest});
}

template <typename T, typename Less>
int IndexOfLargest(const T* vector, int length, Less less) {
  if (length <= 0) return 0;
  return static_cast<int>(std::max_element(vector, vector + length, less) - vector);
}

}  // namespace

int32_t PeakMagnitude(const int16_t* vector, int length) {
  return static_cast<int32_t>(LargestMagnitude(vector, length));
}

int16_t KavrelSpl_MaxAbsInt16(const int16_t* vector, int length) {
  return SaturateTo<int16_t>(PeakMagnitude(vector, length));
}

int32_t KavrelSpl_MaxAbsInt32(const int32_t* vector, int length) {
  return SaturateTo<int32_t>(LargestMagnitude(vector, length));
}

int32_t KavrelSpl_MaxInt32(const int32_t* vector, int length) {
  return vector[KavrelSpl_IndexOfMaxInt32(vector, length)];
}

int KavrelSpl_IndexOfMaxAbsInt16(const int16_t* vector, int length) {
  return IndexOfLargest(vector, length, [](int a, int b) { return std::abs(a) < std::abs(b); });
}

int KavrelSpl_IndexOfMaxInt16(const int16_t* vector, int length) {
  return IndexOfLargest(vector, length, std::less<>());
}

int KavrelSpl_IndexOfMaxInt32(const int32_t* vector, int length) {
  return IndexOfLargest(vector, length, std::less<>());
}

int KavrelSpl_IndexOfMinInt32(const int32_t* vector, int length) {
  return IndexOfLargest(vector, length, std::greater<>());
}

}  // namespace kavrel
