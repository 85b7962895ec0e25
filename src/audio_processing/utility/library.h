// What the entry points of the four processing libraries have in common.
#pragma once

#include <cstdint>
#include <new>
#include <string_view>

namespace kavrel::apm {

inline constexpr int kNarrowbandRateHz = 8000;
inline constexpr int kWidebandRateHz = 16000;
inline constexpr int kSplitBandRateHz = 32000;  ///< Processed as two bands of kWidebandRateHz.

constexpr bool IsSupportedRate(int64_t rateHz) {
  return rateHz == kNarrowbandRateHz || rateHz == kWidebandRateHz || rateHz == kSplitBandRateHz;
}

/// The rate of one band.
constexpr int BandRateHz(int rateHz) {
  return rateHz == kSplitBandRateHz ? kWidebandRateHz : rateHz;
}

constexpr bool IsFlag(int value) { return value == 0 || value == 1; }

template <typename Instance>
[[nodiscard]] int CreateInstance(Instance** inst) {
  if (inst == nullptr) return -1;
  *inst = new (std::nothrow) Instance();
  return *inst != nullptr ? 0 : -1;
}

template <typename Instance>
int FreeInstance(Instance* inst) {
  if (inst == nullptr) return -1;
  delete inst;
  return 0;
}

/// Copies the text with its terminator; -1 when the buffer is null or too short.
inline int CopyVersionText(std::string_view text, char* buffer, int length) {
  if (buffer == nullptr || length <= std::ssize(text)) return -1;
  buffer[text.copy(buffer, text.size())] = '\0';
  return 0;
}

}  // namespace kavrel::apm
