// Turns the wide texts that Windows gives for devices, lines and errors into UTF-8.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace kavrel {

/// A fixed-size name field up to its terminator, which a driver may have left out.
inline std::wstring_view FieldText(std::span<const wchar_t> field) {
  const std::wstring_view text(field.data(), field.size());
  return text.substr(0, text.find(L'\0'));
}

inline std::string FieldAsUtf8(std::span<const wchar_t> field) { return ToUtf8(FieldText(field)); }

/// Zeroes `target`, then writes as many whole characters as fit before a terminator. False if the
/// conversion fails; GetLastError then tells why.
[[nodiscard]] inline bool CopyAsUtf8(std::wstring_view text, std::span<char> target) {
  std::ranges::fill(target, 0);
  const std::string utf8 = ToUtf8(text);
  CopyTextCut(target, utf8);
  return text.empty() || !utf8.empty();
}

}  // namespace kavrel
