// The window of the linear-prediction analysis.
#pragma once

#include <array>

namespace kavrel::xuno {

using LpcWindow = std::array<double, 256>;

/// Peaks 54 samples before the newest one. It sums to 1, which sets the codec's bit rate.
const LpcWindow& SharedLpcWindow();

}  // namespace kavrel::xuno
