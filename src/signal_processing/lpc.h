// Linear prediction. A polynomial is in Q12 with a[0] = 4096 and describes the error filter
// x[n] + a[1] * x[n - 1] + ... + a[order] * x[n - order]. Reflection coefficients are in Q15.
#pragma once

#include <cstdint>

namespace kavrel {

inline constexpr int kMaxLpcOrder = 32;
inline constexpr int16_t kUnityQ12 = 4096;

/// Turns correlation[0..order] into polynomial[0..order] and reflection[0..order - 1]. Returns 1,
/// or 0 with the polynomial untouched when the order is outside 1..kMaxLpcOrder or the filter is
/// close to unstable: a reflection coefficient after the first exceeds 32750 in magnitude.
[[nodiscard]] int KavrelSpl_LevinsonDurbin(const int32_t* correlation, int16_t* polynomial,
                                           int16_t* reflection, int order);

/// The Schur recursion in 16 bits: correlation[0..order] to reflection[0..order - 1], for an order
/// up to kMaxLpcOrder. From the first coefficient that would exceed 1 on, all are 0.
void KavrelSpl_AutocorrToReflection(const int32_t* correlation, int order, int16_t* reflection);

/// The step-up recursion: reflection[0..order - 1] to polynomial[0..order].
void KavrelSpl_ReflectionToLpc(const int16_t* reflection, int order, int16_t* polynomial);

/// The same, rounding each term to nearest instead of down.
void ReflectionToLpcRounded(const int16_t* reflection, int order, int16_t* polynomial);

}  // namespace kavrel
