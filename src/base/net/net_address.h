// An IPv4 address and port, or a host name that has yet to be looked up.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

struct sockaddr_in;

namespace kavrel::base {

/// Numbers are in host order. The address 0 is "none", which to Bind means every interface.
class NetAddress {
 public:
  NetAddress() = default;
  NetAddress(uint32_t ip, uint16_t port) : _ip(ip), _port(port) {}
  NetAddress(std::string hostName, uint16_t port) : _hostName(std::move(hostName)), _port(port) {}

  const std::string& HostName() const { return _hostName; }
  uint32_t Ip() const { return _ip; }
  uint16_t Port() const { return _port; }

  bool IsEmptyIp() const { return _ip == 0; }
  bool NeedsResolve() const { return IsEmptyIp() && !_hostName.empty(); }

  /// Forgets the name.
  void SetIp(uint32_t ip) { *this = {ip, _port}; }

  sockaddr_in ToSockaddr() const;
  /// False, with no change, for any family but IPv4.
  [[nodiscard]] bool FromSockaddr(const sockaddr_in& address);

  bool operator==(const NetAddress&) const = default;

 private:
  std::string _hostName;
  uint32_t _ip = 0;
  uint16_t _port = 0;
};

}  // namespace kavrel::base
