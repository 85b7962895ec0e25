// Logarithms and exponentials of whole arrays, two values at a time in SSE2 registers.
// They work in double precision, as the floating-point stages' formulas do, and are accurate to
// within two units in the last place of a double: rounded to a float, the result is what the C
// library's double-precision function gives, but for inputs within a few parts in 10^16 of halfway
// between two floats.
#pragma once

#include <span>

namespace kavrel::apm {

/// out[i] = ln(in[i]), rounded to a float, for positive finite values.
void LogOfEach(std::span<const float> in, std::span<float> out);

/// out[i] = e^in[i]. Below -708 the result is 0, and above 709 it is e^709.
void ExpOfEach(std::span<const double> in, std::span<double> out);

}  // namespace kavrel::apm
