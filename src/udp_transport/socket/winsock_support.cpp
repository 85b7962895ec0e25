#include "udp_transport/socket/winsock_support.h"

#include <atomic>
#include <cstring>

namespace kavrel {

int StartSocketLibrary() {
  // The system counts start-ups, so it does no harm if two threads both find it not started.
  static std::atomic<bool> started{false};
  if (started) return 0;
  WSADATA data;
  const int error = WSAStartup(kWinsockVersion, &data);
  if (error == 0) started = true;
  return error;
}

NativeAddress::NativeAddress(const SocketAddress& address) {
  if (address.family == SocketAddress::Family::kIpV4) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(address.port);
    std::memcpy(&v4.sin_addr, address.ip.data(), sizeof(v4.sin_addr));
    std::memcpy(&_storage, &v4, sizeof(v4));
  } else if (address.family == SocketAddress::Family::kIpV6) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(address.port);
    v6.sin6_scope_id = address.scopeId;
    std::memcpy(&v6.sin6_addr, address.ip.data(), sizeof(v6.sin6_addr));
    std::memcpy(&_storage, &v6, sizeof(v6));
  }
}

SocketAddress NativeAddress::ToSocketAddress() const {
  SocketAddress address;
  if (_storage.ss_family == AF_INET) {
    sockaddr_in v4;
    std::memcpy(&v4, &_storage, sizeof(v4));
    address.family = SocketAddress::Family::kIpV4;
    address.port = ntohs(v4.sin_port);
    std::memcpy(address.ip.data(), &v4.sin_addr, sizeof(v4.sin_addr));
  } else if (_storage.ss_family == AF_INET6) {
    sockaddr_in6 v6;
    std::memcpy(&v6, &_storage, sizeof(v6));
    address.family = SocketAddress::Family::kIpV6;
    address.port = ntohs(v6.sin6_port);
    address.scopeId = v6.sin6_scope_id;
    std::memcpy(address.ip.data(), &v6.sin6_addr, sizeof(v6.sin6_addr));
  }
  return address;
}

WindowsVersion WindowsVersion::Current() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  GetVersionExW(&info);
  return {info.dwMajorVersion, info.dwMinorVersion};
}

}  // namespace kavrel
