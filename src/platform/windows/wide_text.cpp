/*
 * Converts between UTF-8 and UTF-16 by sizing a buffer for the worst case, converting once and
 * cutting it to the returned count.
 */
#include <windows.h>

#include "platform/text.h"

namespace kavrel {

std::wstring ToWide(std::string_view utf8) {
  // No character takes more wide units than it takes bytes.
  std::wstring wide(utf8.size(), L'\0');
  const auto size = static_cast<int>(utf8.size());
  // Empty input and failure both return 0, which leaves an empty string.
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), size));
  return wide;
}

std::string ToUtf8(std::wstring_view wide) {
  constexpr size_t kMaxBytesPerUnit = 4;
  std::string utf8(wide.size() * kMaxBytesPerUnit, '\0');
  utf8.resize(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                  utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr));
  return utf8;
}

}  // namespace kavrel
