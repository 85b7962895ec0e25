// An IPv4 or IPv6 address with a port, as a plain value that needs no system header.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kavrel {

/// An IP address as terminated text.
using IpText = std::array<char, 64>;

struct SocketAddress {
  enum class Family : uint8_t { kNone, kIpV4, kIpV6 };

  /// Reads a numeric address without port or zone; nothing for null or any other text.
  [[nodiscard]] static std::optional<SocketAddress> Parse(const char* text, bool ipV6);
  /// The address that stands for every local interface.
  static SocketAddress Any(bool ipV6) { return {.family = ipV6 ? Family::kIpV6 : Family::kIpV4}; }

  SocketAddress WithPort(uint16_t newPort) const { return {family, ip, newPort, scopeId}; }
  /// The IP without the port; nothing for an address of no family.
  [[nodiscard]] std::optional<IpText> IpAsText() const;

  bool HasZeroIp() const { return ip == decltype(ip){}; }
  bool HasSameIp(const SocketAddress& other) const {
    return family == other.family && ip == other.ip;
  }
  /// 224.0.0.0/4 (RFC 5771).
  bool IsIpV4Multicast() const { return family == Family::kIpV4 && (ip[0] & 0xF0) == 0xE0; }

  bool operator==(const SocketAddress&) const = default;

  Family family = Family::kNone;
  std::array<uint8_t, 16> ip{};  ///< Network byte order; IPv4 leaves the last twelve bytes zero.
  uint16_t port = 0;             ///< Host byte order.
  uint32_t scopeId = 0;          ///< The zone of a link-local IPv6 address.
};

}  // namespace kavrel
