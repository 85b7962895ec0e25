#include "support/ports.h"

#include <winsock2.h>

#include <mutex>
#include <set>

#include "platform/byte_io.h"

namespace kavrel::test {
namespace {

constexpr WORD kWinsockVersion = 0x0202;

/// Binds a port for a moment, any free one for 0, and returns it; 0 if it cannot be had.
uint16_t TryPort(uint16_t port) {
  WSADATA library;
  if (WSAStartup(kWinsockVersion, &library) != 0) return 0;
  const SOCKET probe = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  const auto portBytes = AsWritableBytes(&address.sin_port, sizeof address.sin_port);
  ByteWriter(portBytes).U16(port);
  auto* const name = reinterpret_cast<sockaddr*>(&address);
  int size = sizeof address;
  const bool bound = bind(probe, name, size) == 0 && getsockname(probe, name, &size) == 0;
  closesocket(probe);
  WSACleanup();
  return bound ? ByteReader(portBytes).U16() : 0;
}

}  // namespace

uint16_t FreePortPair() {
  // A test takes its pairs before it binds them, so none is given out twice.
  static std::mutex mutex;
  static std::set<int> taken;
  const std::lock_guard lock(mutex);
  for (;;) {
    const uint16_t port = TryPort(0);
    if (port == 0) return 0;
    if (port == UINT16_MAX || taken.contains(port) || taken.contains(port + 1)) continue;
    if (TryPort(static_cast<uint16_t>(port + 1)) == 0) continue;
    taken.insert({port, port + 1});
    return port;
  }
}

}  // namespace kavrel::test
