// The few things that every user of Winsock in this module needs: the library's start-up, socket
// addresses in the system's form, and the system's version.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include "udp_transport/socket_address.h"

namespace kavrel {

inline constexpr WORD kWinsockVersion = 0x0202;

/// Starts Winsock for the rest of the life of the process. Returns 0 or the system's error.
[[nodiscard]] int StartSocketLibrary();

/// Room for a socket address of any family, as the system reads and writes it.
class NativeAddress {
 public:
  static constexpr int kSize = sizeof(sockaddr_storage);

  NativeAddress() = default;
  explicit NativeAddress(const SocketAddress& address);

  /// Has no family unless this is an IPv4 or IPv6 address.
  SocketAddress ToSocketAddress() const;

  sockaddr* Get() { return reinterpret_cast<sockaddr*>(&_storage); }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&_storage); }

 private:
  sockaddr_storage _storage{};
};

struct WindowsVersion {
  static WindowsVersion Current();

  bool IsNt4() const { return majorVersion == 4; }
  bool IsXp() const { return majorVersion == 5 && minorVersion == 1; }
  bool IsBeforeVista() const { return majorVersion < 6; }

  DWORD majorVersion = 0;
  DWORD minorVersion = 0;
};

}  // namespace kavrel
