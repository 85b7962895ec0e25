#include "platform/text.h"

#include <algorithm>

namespace kavrel {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContinuesCharacter(char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::string_view TextIn(std::span<const char> buffer) {
  // The search ends at the terminator, so a caller's shorter string is never overrun.
  size_t length = 0;
  while (length < buffer.size() && buffer[length] != '\0') ++length;
  return {buffer.data(), length};
}

bool CopyText(std::span<char> buffer, std::string_view text) {
  if (text.size() >= buffer.size()) return false;
  *std::ranges::copy(text, buffer.begin()).out = '\0';
  return true;
}

size_t CopyTextCut(std::span<char> buffer, std::string_view text) {
  if (buffer.empty()) return 0;
  size_t length = std::min(text.size(), buffer.size() - 1);
  while (length > 0 && length < text.size() && ContinuesCharacter(text[length])) --length;
  static_cast<void>(CopyText(buffer, text.substr(0, length)));  // It was cut to fit.
  return length;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, Lower, Lower);
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace kavrel
