// Small tools of the floating-point signal paths.
#pragma once

#include <xmmintrin.h>

#include <algorithm>
#include <cstdint>

namespace kavrel::apm {

/// Clamps, then truncates toward zero.
inline int16_t ToSample(float value) {
  return static_cast<int16_t>(std::min(std::max(value, -32768.0F), 32767.0F));
}

/// While one exists, this thread rounds denormal results to zero. Averages that decay through a
/// long silence would otherwise become denormal, which costs some processors a hundred cycles a
/// use.
class ScopedFlushToZero {
 public:
  ScopedFlushToZero() { _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON); }
  ~ScopedFlushToZero() { _MM_SET_FLUSH_ZERO_MODE(_previousMode); }
  ScopedFlushToZero(const ScopedFlushToZero&) = delete;
  ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

 private:
  const unsigned _previousMode = _MM_GET_FLUSH_ZERO_MODE();
};

}  // namespace kavrel::apm
