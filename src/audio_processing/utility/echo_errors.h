// The error codes of the echo canceller and of the mobile echo control.
#pragma once

#include <cstdint>

namespace kavrel {

inline constexpr int32_t kAecUnspecifiedError = 12000;
inline constexpr int32_t kAecUnsupportedFunctionError = 12001;
inline constexpr int32_t kAecUninitializedError = 12002;
inline constexpr int32_t kAecNullPointerError = 12003;
inline constexpr int32_t kAecBadParameterError = 12004;

/// A call that ends on a warning returns -1 like any failure, but has done its work.
inline constexpr int32_t kAecBadParameterWarning = 12050;
inline constexpr int32_t kAecmBadParameterWarning = 12100;

}  // namespace kavrel
