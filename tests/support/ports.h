// UDP ports for tests that run side by side.
#pragma once

#include <cstdint>

namespace kavrel::test {

inline constexpr const char* kLoopback = "127.0.0.1";

/// A port that was free a moment ago, as was the one above it; 0 if there is none.
uint16_t FreePortPair();

}  // namespace kavrel::test
