// Repeatable noise from a linear congruential generator whose seed the caller owns.
#pragma once

#include <cstdint>

namespace kavrel {

/// One sample of roughly Gaussian noise with mean 0 and deviation 8192.
int16_t KavrelSpl_RandomFromTable(uint32_t* seed);

/// Fills the vector with values spread evenly over 0..32767.
void KavrelSpl_RandomUniformVector(int16_t* vector, int length, uint32_t* seed);

}  // namespace kavrel
