// The Winsock calls that start the library and that make and use sockets.

#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "kernel/process_wide.h"
#include "sockets/datagram_socket.h"
#include "sockets/plain_socket.h"
#include "sockets/traffic_control.h"
#include "win32_control.h"

namespace win32 {
namespace {

// Counts successful WSAStartup calls not yet undone by WSACleanup. OpenSocket refuses to make a
// socket while it is zero.
std::atomic<int> startups = 0;

/// Lets a test reach a socket by its port.
class DatagramSockets {
 public:
  // Holds the socket weakly, so being listed here does not keep a closed one alive. Entries whose
  // socket is gone are swept out on each call, which keeps the list from growing over a long test
  // run.
  void Add(const std::shared_ptr<DatagramSocket>& socket) {
    const std::lock_guard lock(_mutex);
    std::erase_if(_sockets, [](const auto& entry) { return entry.expired(); });
    _sockets.push_back(socket);
  }

  // The action runs with the list's mutex held, so it must not open a datagram socket: Add would
  // wait for the same mutex forever. The shared pointer from lock() keeps the socket alive until
  // the action returns, even if another thread closes it meanwhile.
  template <typename Action>
  void ForEachOnPort(uint16_t port, Action action) {
    const std::lock_guard lock(_mutex);
    for (const auto& entry : _sockets) {
      if (const auto socket = entry.lock(); socket && socket->LocalPort() == port) action(*socket);
    }
  }

 private:
  std::mutex _mutex;
  std::vector<std::weak_ptr<DatagramSocket>> _sockets;
};

// Lists a plain UDP provider for each address family, followed by its QoS twin if that provider is
// installed. That makes four entries with QoS and two without.
std::vector<WSAPROTOCOL_INFOW> Providers() {
  std::vector<WSAPROTOCOL_INFOW> providers;
  for (const int family : {AF_INET, AF_INET6}) {
    providers.push_back({0, family, SOCK_DGRAM, IPPROTO_UDP});
    if (QosProviderInstalled()) {
      providers.push_back({XP1_QOS_SUPPORTED, family, SOCK_DGRAM, IPPROTO_UDP});
    }
  }
  return providers;
}

// An overlapped socket becomes a DatagramSocket and is listed by port, and any other becomes a
// PlainSocket, which the by-port functions below never see. Overlapped use of a stream socket is
// refused before a descriptor exists, so that path has nothing to close.
SOCKET OpenSocket(const WSAPROTOCOL_INFOW& provider, bool overlapped) {
  if (startups == 0) return FailWith(WSANOTINITIALISED, INVALID_SOCKET);
  const bool datagram = provider.iSocketType == SOCK_DGRAM;
  if (overlapped && !datagram) return FailWith(WSAEOPNOTSUPP, INVALID_SOCKET);
  const int family = provider.iAddressFamily;
  const int descriptor = ::socket(family, provider.iSocketType | SOCK_CLOEXEC, provider.iProtocol);
  if (descriptor < 0) return FailWith(WinsockError(errno), INVALID_SOCKET);
  if (family == AF_INET6) {
    constexpr int kOn = 1;  // The default on Windows.
    ::setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &kOn, sizeof(kOn));
  }
  if (!overlapped) {
    return reinterpret_cast<SOCKET>(
        OpenHandle(std::make_shared<PlainSocket>(descriptor, datagram)));
  }

  // QoS is settled here for the life of the socket: only a caller that passed in the QoS entry
  // from WSAEnumProtocolsW gets a socket that WSAIoctl accepts for SIO_SET_QOS.
  const auto socket = std::make_shared<DatagramSocket>(
      descriptor, family, (provider.dwServiceFlags1 & XP1_QOS_SUPPORTED) != 0);
  ProcessWide<DatagramSockets>().Add(socket);
  return reinterpret_cast<SOCKET>(OpenHandle(socket));
}

}  // namespace

// Adds up all sockets on the port, since an IPv4 and an IPv6 socket can share one: 2 receives
// pending on the first and 3 on the second give 5. A port without sockets gives 0.
int PendingReceiveCount(uint16_t port) {
  int count = 0;
  ProcessWide<DatagramSockets>().ForEachOnPort(
      port, [&](DatagramSocket& socket) { count += socket.PendingReceives(); });
  return count;
}

void AbortPendingReceives(uint16_t port) {
  ProcessWide<DatagramSockets>().ForEachOnPort(
      port, [](DatagramSocket& socket) { socket.AbortReceives(); });
}

}  // namespace win32

using namespace win32;

// Hands the error back directly, since WSAGetLastError cannot be relied on before the library has
// started. A failed call is not counted and so needs no WSACleanup.
int WSAStartup(WORD version, WSADATA* data) {
  if (MustFail("WSAStartup")) return WSAENOBUFS;
  data->wVersion = version;
  ++startups;
  return 0;
}

int WSACleanup() {
  if (startups == 0) return FailWith(WSANOTINITIALISED, SOCKET_ERROR);
  --startups;
  return 0;
}

int WSAGetLastError() { return static_cast<int>(GetLastError()); }

int WSAEnumProtocolsW(int*, WSAPROTOCOL_INFOW* buffer, DWORD* bufferBytes) {
  if (MustFail("WSAEnumProtocolsW")) return SOCKET_ERROR;
  // Callers usually ask twice: a call with too small a size fails but stores the bytes needed, and
  // the next one passes a buffer of that size. The buffer is untouched on the first call, so it
  // may be null if the size is 0.
  const std::vector<WSAPROTOCOL_INFOW> providers = Providers();
  const auto needed = static_cast<DWORD>(providers.size() * sizeof(WSAPROTOCOL_INFOW));
  if (*bufferBytes < needed) {
    *bufferBytes = needed;
    return FailWith(WSAENOBUFS, SOCKET_ERROR);
  }
  std::copy(providers.begin(), providers.end(), buffer);
  return static_cast<int>(providers.size());
}

SOCKET WSASocketW(int family, int type, int protocol, WSAPROTOCOL_INFOW* info, unsigned,
                  DWORD flags) {
  if (MustFail("WSASocketW")) return FailWith(WSAENOBUFS, INVALID_SOCKET);
  // A given provider entry overrides the three separate arguments. Without one the service flags
  // are 0, so the socket is never QoS capable.
  return OpenSocket(info != nullptr ? *info : WSAPROTOCOL_INFOW{0, family, type, protocol},
                    (flags & WSA_FLAG_OVERLAPPED) != 0);
}

int closesocket(SOCKET socket) {
  const auto handle = reinterpret_cast<HANDLE>(socket);
  // CloseHandle takes handles of other kinds too, so the lookup comes first: an event passed here
  // by mistake is reported as WSAENOTSOCK and stays open.
  return FindObject<Socket>(handle) && CloseHandle(handle) ? 0
                                                           : FailWith(WSAENOTSOCK, SOCKET_ERROR);
}

int bind(SOCKET socket, const sockaddr* address, int addressSize) {
  return CallOnSocket("bind", socket, [&](Socket& s) { return s.Bind(address, addressSize); });
}

int getsockname(SOCKET socket, sockaddr* address, int* addressSize) {
  return CallOnSocket("getsockname", socket,
                      [&](Socket& s) { return s.LocalAddress(address, addressSize); });
}

int setsockopt(SOCKET socket, int level, int name, const char* value, int valueSize) {
  return CallOnSocket("setsockopt", socket,
                      [&](Socket& s) { return s.SetOption(level, name, value, valueSize); });
}

int getsockopt(SOCKET socket, int level, int name, char* value, int* valueSize) {
  return CallOnSocket("getsockopt", socket,
                      [&](Socket& s) { return s.GetOption(level, name, value, valueSize); });
}

int WSASendTo(SOCKET socket, WSABUF* buffers, DWORD bufferCount, DWORD* bytesSent, DWORD,
              const sockaddr* to, int toSize, OVERLAPPED* overlapped, std::nullptr_t) {
  return CallOnSocket<DatagramSocket>("WSASendTo", socket, [&](DatagramSocket& s) {
    if (bufferCount != 1) return WSAEOPNOTSUPP;
    // Copied, since the caller's may be gone as soon as the completion is queued.
    const WSABUF buffer = buffers[0];
    const int error = s.SendTo(buffer, to, toSize, overlapped);
    // A datagram is sent whole or not at all, so on success its length is the count. It is read
    // from the copy, not from the caller's array.
    if (error == 0) *bytesSent = buffer.len;
    return error;
  });
}

int WSARecvFrom(SOCKET socket, WSABUF* buffers, DWORD bufferCount, DWORD* bytesReceived, DWORD*,
                sockaddr* from, int* fromSize, OVERLAPPED* overlapped, std::nullptr_t) {
  return CallOnSocket<DatagramSocket>("WSARecvFrom", socket, [&](DatagramSocket& s) {
    // Receives are asynchronous only, hence the OVERLAPPED is required. The WSABUF itself is
    // copied, but the memory it points to, the address and its size must stay valid until the
    // receive completes.
    if (bufferCount != 1 || overlapped == nullptr) return WSAEOPNOTSUPP;
    return s.ReceiveFrom({buffers[0], from, fromSize, overlapped}, bytesReceived);
  });
}

int WSAIoctl(SOCKET socket, DWORD code, void* input, DWORD inputBytes, void*, DWORD,
             DWORD* bytesReturned, std::nullptr_t, std::nullptr_t) {
  return CallOnSocket<DatagramSocket>("WSAIoctl", socket, [&](DatagramSocket& s) {
    if (code != SIO_SET_QOS || !s.QosCapable()) return WSAEOPNOTSUPP;
    // Checked before the cast below, which would otherwise read past the end of a short input.
    if (inputBytes < sizeof(QOS)) return WSAEFAULT;
    *bytesReturned = 0;
    return RecordQosRequest(s.LocalPort(), *static_cast<const QOS*>(input));
  });
}
