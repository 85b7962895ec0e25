// Conversion between this platform's UTF-32 wide characters and UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace win32 {

std::string EncodeUtf8(std::wstring_view wide);

/// A byte that starts no valid character becomes U+FFFD.
std::wstring DecodeUtf8(std::string_view utf8);

}  // namespace win32
