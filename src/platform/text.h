// Texts in fixed buffers, names without regard to case, and UTF-8 for the Windows calls.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kavrel {

/// The text up to its terminator, or all of `buffer` if it has none.
std::string_view TextIn(std::span<const char> buffer);

/// Copies `text` with a terminator if both fit. Otherwise returns false and writes nothing.
[[nodiscard]] bool CopyText(std::span<char> buffer, std::string_view text);

/// Copies as much as fits before a terminator, never splitting a UTF-8 character. Returns the
/// number of bytes before the terminator. An empty buffer is left alone.
size_t CopyTextCut(std::span<char> buffer, std::string_view text);

/// These fold ASCII letters only.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

/// Conversions between UTF-8 and the system's wide characters. Empty on failure.
std::wstring ToWide(std::string_view utf8);
std::string ToUtf8(std::wstring_view wide);

}  // namespace kavrel
