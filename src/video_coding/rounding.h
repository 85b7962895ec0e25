// The rounding that the video module's rates and times use.
#pragma once

#include <concepts>

#include "platform/wrapping.h"

namespace kavrel::video {

/// Adds a half and truncates, within the range of `To`.
template <std::integral To, std::floating_point From>
constexpr To RoundTo(From value) {
  return SaturateTo<To>(value + From{0.5});
}

}  // namespace kavrel::video
