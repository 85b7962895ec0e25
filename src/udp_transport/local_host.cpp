#include "udp_transport/local_host.h"

#include <algorithm>
#include <cstring>

#include "platform/owned.h"
#include "platform/trace.h"
#include "udp_transport/udp_transport.h"

namespace kavrel {
namespace {

constexpr size_t kMaxHostNameSize = 256;
constexpr IpV6Bytes kIpV6Loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

bool ReachesBeyondTheLink(const IpV6Bytes& ip) {
  const bool linkLocal = ip[0] == 0xFE && ip[1] == 0x80;
  return !linkLocal && ip != kIpV6Loopback;
}

}  // namespace

std::optional<IpV6Bytes> ChooseIpV6Address(const addrinfo* results) {
  std::optional<IpV6Bytes> chosen;
  for (const addrinfo* result = results; result != nullptr; result = result->ai_next) {
    if (result->ai_family != AF_INET6) continue;
    sockaddr_in6 address;
    std::memcpy(&address, result->ai_addr, sizeof(address));
    std::memcpy(chosen.emplace().data(), &address.sin6_addr, sizeof(address.sin6_addr));
    if (ReachesBeyondTheLink(*chosen)) break;
  }
  return chosen;
}

int32_t UdpTransport::LocalHostAddress(uint32_t& localIP) {
  const Tracer trace{kTraceTransport};
  static_cast<void>(StartSocketLibrary());  // If it fails, so does the look-up.

  const hostent* const host = gethostbyname("");
  if (host == nullptr) {
    return trace.Fail(kTraceWarning, "gethostbyname failed, error:%d", WSAGetLastError());
  }
  if (host->h_addrtype != AF_INET) {
    return trace.Fail("LocalHostAddress can only get local IP for IP Version 4");
  }
  uint32_t inNetworkOrder = 0;
  std::memcpy(&inNetworkOrder, host->h_addr_list[0], sizeof(inNetworkOrder));
  localIP = ntohl(inNetworkOrder);
  return 0;
}

int32_t UdpTransport::LocalHostAddressIPV6(uint8_t localIP[16]) {
  const Tracer trace{kTraceTransport};
  static_cast<void>(StartSocketLibrary());  // If it fails, so does the look-up.

  std::array<char, kMaxHostNameSize> hostName{};
  if (gethostname(hostName.data(), static_cast<int>(hostName.size())) != 0) {
    return trace.Fail(kTraceWarning, "gethostname failed");
  }
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  addrinfo* results = nullptr;
  if (const int error = getaddrinfo(hostName.data(), nullptr, &hints, &results); error != 0) {
    return trace.Fail(kTraceWarning, "getaddrinfo failed, error:%d", error);
  }
  const ScopeExit freeResults([results] { freeaddrinfo(results); });

  const std::optional<IpV6Bytes> ip = ChooseIpV6Address(results);
  if (!ip) return trace.Fail(kTraceWarning, "getaddrinfo failed to find address");
  std::copy(ip->begin(), ip->end(), localIP);
  return 0;
}

}  // namespace kavrel
