// The result of a call inside the codec, from which the interface takes its error code.
#pragma once

#include "codecs/xuno/errors.h"

namespace kavrel::xuno {

struct Outcome {
  int result = 0;             ///< Negative on failure.
  XunoError error = kXunoOk;  ///< Some failures have no code.
};

constexpr Outcome Failure(XunoError error = kXunoOk) { return {-1, error}; }

}  // namespace kavrel::xuno
