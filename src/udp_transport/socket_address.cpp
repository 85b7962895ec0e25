#include "udp_transport/socket_address.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/text.h"
#include "udp_transport/socket/winsock_support.h"

namespace kavrel {
namespace {

constexpr size_t kIpV4Parts = 4;
constexpr size_t kMaxIpV4PartLength = 3;
constexpr size_t kMaxIpV6TextLength = 39;
constexpr size_t kMaxIpV6GroupLength = 4;

// Cuts the text up to the first `separator` off the front of `text`, and the separator too.
std::string_view TakeField(std::string_view& text, char separator) {
  const std::string_view field = text.substr(0, text.find(separator));
  text.remove_prefix(std::min(field.size() + 1, text.size()));
  return field;
}

// Read here because the system takes "010" for octal and fills in missing parts.
std::optional<SocketAddress> ParseIpV4(std::string_view text) {
  if (std::count(text.begin(), text.end(), '.') != kIpV4Parts - 1) return std::nullopt;

  SocketAddress address{.family = SocketAddress::Family::kIpV4};
  for (size_t i = 0; i < kIpV4Parts; ++i) {
    const std::string_view part = TakeField(text, '.');
    const char* const end = part.data() + part.size();
    const auto result = std::from_chars(part.data(), end, address.ip[i]);
    if (part.size() > kMaxIpV4PartLength || result.ec != std::errc() || result.ptr != end) {
      return std::nullopt;
    }
  }
  return address;
}

// RFC 4291, 2.2. The system's conversion would also take brackets, a zone and a port.
bool HasIpV6Form(std::string_view text) {
  const auto colons = std::count(text.begin(), text.end(), ':');
  if (text.size() > kMaxIpV6TextLength || colons < 2 || colons > 7 ||
      text.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos ||
      text.find("::") != text.rfind("::")) {
    return false;
  }
  while (text.find(':') != std::string_view::npos) {
    const std::string_view group = TakeField(text, ':');
    if (group.size() > kMaxIpV6GroupLength || group.find('.') != std::string_view::npos) {
      return false;
    }
  }
  const bool endsInIpV4 = text.find('.') != std::string_view::npos;
  return endsInIpV4 ? ParseIpV4(text).has_value() : text.size() <= kMaxIpV6GroupLength;
}

std::optional<SocketAddress> ParseIpV6(std::string_view text) {
  if (!HasIpV6Form(text) || StartSocketLibrary() != 0) return std::nullopt;

  IpText writable{};
  static_cast<void>(CopyText(writable, text));  // Its form was checked, length too.
  NativeAddress native;
  int size = NativeAddress::kSize;
  if (WSAStringToAddressA(writable.data(), AF_INET6, nullptr, native.Get(), &size) != 0) {
    return std::nullopt;
  }
  return native.ToSocketAddress();
}

}  // namespace

std::optional<SocketAddress> SocketAddress::Parse(const char* text, bool ipV6) {
  if (text == nullptr) return std::nullopt;
  return ipV6 ? ParseIpV6(text) : ParseIpV4(text);
}

std::optional<IpText> SocketAddress::IpAsText() const {
  if (family == Family::kNone || StartSocketLibrary() != 0) return std::nullopt;

  // Without a port the system writes neither ":port" nor brackets.
  NativeAddress native(WithPort(0));
  IpText text{};
  auto size = static_cast<DWORD>(text.size());
  if (WSAAddressToStringA(native.Get(), NativeAddress::kSize, nullptr, text.data(), &size) != 0 ||
      text[0] == '\0') {
    return std::nullopt;
  }
  return text;
}

}  // namespace kavrel
