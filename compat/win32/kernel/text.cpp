#include "kernel/text.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <bit>
#include <ctime>
#include <cwchar>

#include "kernel/faults.h"

namespace win32 {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

/// A length of -1 means up to and including the terminator.
template <typename Char>
std::basic_string_view<Char> InputText(const Char* text, int length) {
  return {text, length < 0 ? std::char_traits<Char>::length(text) + 1 : length};
}

/// A size of 0 asks for the length. A short buffer is filled without a terminator and fails.
template <typename Char>
int OutputText(const std::basic_string<Char>& text, Char* buffer, int size) {
  const auto length = static_cast<int>(text.size());
  std::copy_n(text.begin(), std::min(length, size), buffer);
  return size == 0 || length <= size ? length : FailWith(ERROR_INSUFFICIENT_BUFFER, 0);
}

int FormatByPicture(const SYSTEMTIME& time, std::wstring picture, LPWSTR buffer, int size) {
  constexpr std::pair<std::wstring_view, std::wstring_view> kFields[] = {
      {L"MMM", L"%b"}, {L"dd", L"%d"}, {L"yyyy", L"%Y"},
      {L"HH", L"%H"},  {L"mm", L"%M"}, {L"ss", L"%S"}};
  for (const auto& [field, conversion] : kFields) {
    const size_t at = picture.find(field);
    if (at != std::wstring::npos) picture.replace(at, field.size(), conversion);
  }
  std::erase(picture, L'\'');

  const std::tm fields = {time.wSecond, time.wMinute,    time.wHour,
                          time.wDay,    time.wMonth - 1, time.wYear - 1900};
  const size_t length = std::wcsftime(buffer, size, picture.c_str(), &fields);
  return length == 0 ? 0 : static_cast<int>(length) + 1;
}

}  // namespace

std::string EncodeUtf8(std::wstring_view wide) {
  constexpr std::array<unsigned, 4> kLeadBits = {0x00, 0xC0, 0xE0, 0xF0};
  std::string utf8;
  for (const wchar_t c : wide) {
    int tail = (c >= 0x80) + (c >= 0x800) + (c >= 0x10000);
    utf8 += static_cast<char>(kLeadBits[tail] | c >> (6 * tail));
    while (tail-- > 0) utf8 += static_cast<char>(0x80 | (c >> (6 * tail) & 0x3F));
  }
  return utf8;
}

std::wstring DecodeUtf8(std::string_view utf8) {
  std::wstring wide;
  for (size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[at++]);
    const int ones = std::countl_one(lead);
    wchar_t c = lead & (0x7F >> ones);
    int missing = ones > 1 && ones <= 4 ? ones - 1 : 0;
    for (; missing > 0 && at < utf8.size() && (utf8[at] & 0xC0) == 0x80; --missing) {
      c = c << 6 | (utf8[at++] & 0x3F);
    }
    wide += ones == 1 || ones > 4 || missing > 0 ? kReplacement : c;
  }
  return wide;
}

}  // namespace win32

using namespace win32;

int MultiByteToWideChar(UINT, DWORD, const char* text, int length, LPWSTR buffer, int size) {
  return OutputText(DecodeUtf8(InputText(text, length)), buffer, size);
}

int WideCharToMultiByte(UINT, DWORD, LPCWSTR text, int length, char* buffer, int size, const char*,
                        BOOL*) {
  return OutputText(EncodeUtf8(InputText(text, length)), buffer, size);
}

int GetDateFormatW(LCID, DWORD, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer, int size) {
  return FormatByPicture(*time, picture, buffer, size);
}

int GetTimeFormatW(LCID, DWORD, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer, int size) {
  return FormatByPicture(*time, picture, buffer, size);
}

FILE* _wfopen(LPCWSTR name, LPCWSTR mode) {
  if (MustFail("_wfopen")) return nullptr;
  return std::fopen(EncodeUtf8(name).c_str(), EncodeUtf8(mode).c_str());
}

int _fseeki64(FILE* file, long long offset, int origin) { return fseeko(file, offset, origin); }

long long _ftelli64(FILE* file) { return ftello(file); }
