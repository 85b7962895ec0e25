// Arithmetic that wraps or saturates on purpose: sequence numbers, timestamps, ticks, fixed point.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace kavrel {

/// The low bits of `value`, as two's complement.
template <std::integral To, std::integral From>
constexpr To WrapTo(From value) {
  return static_cast<To>(value);
}

/// `value` limited to the range of `To`.
template <std::integral To, std::integral From>
constexpr To SaturateTo(From value) {
  constexpr To kMin = std::numeric_limits<To>::min();
  constexpr To kMax = std::numeric_limits<To>::max();
  if (std::cmp_less(value, kMin)) return kMin;
  if (std::cmp_greater(value, kMax)) return kMax;
  return static_cast<To>(value);
}

/// `value` truncated toward zero and limited to the range of `To`. NaN gives 0.
template <std::integral To, std::floating_point From>
constexpr To SaturateTo(From value) {
  constexpr To kMin = std::numeric_limits<To>::min();
  constexpr To kMax = std::numeric_limits<To>::max();
  if (value >= static_cast<From>(kMax)) return kMax;
  if (value > static_cast<From>(kMin)) return static_cast<To>(value);
  return value <= static_cast<From>(kMin) ? kMin : To{0};
}

constexpr int32_t WrapAdd32(int32_t a, int32_t b) { return WrapTo<int32_t>(int64_t{a} + b); }
constexpr int32_t WrapSub32(int32_t a, int32_t b) { return WrapTo<int32_t>(int64_t{a} - b); }
constexpr int32_t WrapMul32(int32_t a, int32_t b) { return WrapTo<int32_t>(int64_t{a} * b); }

/// How far `a` is ahead of `b` on a 16-bit circle: negative if it is behind.
constexpr int16_t WrapDiff16(uint16_t a, uint16_t b) { return WrapTo<int16_t>(a - b); }

/// How far `a` is ahead of `b` on a 32-bit circle: negative if it is behind.
constexpr int32_t WrapDiff32(uint32_t a, uint32_t b) { return WrapTo<int32_t>(a - b); }

constexpr bool IsNewerSequenceNumber(uint16_t a, uint16_t b) { return WrapDiff16(a, b) > 0; }

/// For RTP timestamps and 32-bit ticks.
constexpr bool IsNewerTimestamp(uint32_t a, uint32_t b) { return WrapDiff32(a, b) > 0; }

}  // namespace kavrel
