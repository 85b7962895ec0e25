/*
 * Carries out the operations common to sockets on the host descriptor and turns the host's errors
 * and options into Winsock's. The mutex guards the descriptor, which OnClose replaces with -1, so
 * that a later call fails in the host with EBADF and comes back as WSAENOTSOCK. A socket tied to a
 * completion port reports finished overlapped calls to it through Complete.
 */
#include "sockets/socket.h"

#include <unistd.h>
#include <ws2tcpip.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace win32 {

int ErrorOf(ssize_t hostResult) { return hostResult >= 0 ? 0 : WinsockError(errno); }

// EAGAIN and EINPROGRESS both become WSAEWOULDBLOCK, on which the retry loop and the connect of
// plain sockets rely. An error that is not in the table becomes WSAEINVAL.
int WinsockError(int hostError) {
  constexpr std::pair<int, int> kErrors[] = {
      {EACCES, WSAEACCES},
      {EPERM, WSAEACCES},
      {EADDRINUSE, WSAEADDRINUSE},
      {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
      {EAFNOSUPPORT, WSAEAFNOSUPPORT},
      {EAGAIN, WSAEWOULDBLOCK},
      {EALREADY, WSAEALREADY},
      {EBADF, WSAENOTSOCK},
      {ECONNREFUSED, WSAECONNREFUSED},
      {ECONNRESET, WSAECONNRESET},
      {EDESTADDRREQ, WSAENOTCONN},
      {EFAULT, WSAEFAULT},
      {EHOSTUNREACH, WSAEHOSTUNREACH},
      {EINPROGRESS, WSAEWOULDBLOCK},
      {EISCONN, WSAEISCONN},
      {EMFILE, WSAEMFILE},
      {EMSGSIZE, WSAEMSGSIZE},
      {ENETUNREACH, WSAENETUNREACH},
      {ENOBUFS, WSAENOBUFS},
      {ENOPROTOOPT, WSAENOPROTOOPT},
      {ENOTCONN, WSAENOTCONN},
      {EOPNOTSUPP, WSAEOPNOTSUPP},
      {EPIPE, WSAECONNRESET},
      {ETIMEDOUT, WSAETIMEDOUT},
  };
  for (const auto& [host, winsock] : kErrors) {
    if (host == hostError) return winsock;
  }
  return WSAEINVAL;
}

uint16_t PortOf(const sockaddr& address) {
  uint16_t port = 0;  // Both families put it first.
  std::memcpy(&port, address.sa_data, sizeof(port));
  return ntohs(port);
}

void Socket::OnClose() {
  const std::lock_guard lock(_mutex);
  // This must come before the close. Afterwards the host may give the same number to a new socket,
  // whose watch would then be lost.
  Poller::Instance().Forget(_descriptor);
  close(std::exchange(_descriptor, -1));
  AbortPendingCalls();
}

bool Socket::TieTo(std::shared_ptr<CompletionPort> port, ULONG_PTR key) {
  const std::lock_guard lock(_mutex);
  // The first port stays for the life of the socket, and a refused call leaves its key alone too.
  if (_port) return false;
  _port = std::move(port);
  _key = key;
  return true;
}

int Socket::Bind(const sockaddr* address, int size) {
  const std::lock_guard lock(_mutex);
  return ErrorOf(::bind(_descriptor, address, static_cast<socklen_t>(size)));
}

int Socket::LocalAddress(sockaddr* address, int* size) {
  const std::lock_guard lock(_mutex);
  auto length = static_cast<socklen_t>(*size);
  const int error = ErrorOf(::getsockname(_descriptor, address, &length));
  *size = static_cast<int>(length);
  return error;
}

int Socket::SetOption(int level, int name, const char* value, int size) {
  // To Windows a zero send buffer means sending from the caller's, to the host the smallest one.
  constexpr int kZero = 0;
  if (level == SOL_SOCKET && name == SO_SNDBUF && size == sizeof(kZero) &&
      std::memcmp(value, &kZero, sizeof(kZero)) == 0) {
    return 0;
  }
  const std::lock_guard lock(_mutex);
  // The host has no such option of its own; its path MTU discovery mode decides on the flag.
  // IP_PMTUDISC_DO sets it, so too large a datagram fails with WSAEMSGSIZE.
  if (level == IPPROTO_IP && name == IP_DONTFRAGMENT) {
    const int mode = *value != 0 ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
    return ErrorOf(::setsockopt(_descriptor, level, IP_MTU_DISCOVER, &mode, sizeof(mode)));
  }
  return ErrorOf(::setsockopt(_descriptor, level, name, static_cast<const void*>(value),
                              static_cast<socklen_t>(size)));
}

int Socket::GetOption(int level, int name, char* value, int* size) {
  int number = 0;
  socklen_t length = sizeof(number);
  // Options are read as one int, so a buffer of fewer than 4 bytes is refused before the host is
  // asked.
  if (*size < static_cast<int>(length)) return WSAEFAULT;
  const bool dontFragment = level == IPPROTO_IP && name == IP_DONTFRAGMENT;
  const std::lock_guard lock(_mutex);
  if (::getsockopt(_descriptor, level, dontFragment ? IP_MTU_DISCOVER : name, &number, &length) !=
      0) {
    return WinsockError(errno);
  }
  // Only the mode that SetOption chooses for true reads back as 1; the host's other modes give 0.
  if (dontFragment) number = number == IP_PMTUDISC_DO;
  // The host reports twice the buffer size that was asked for.
  if (level == SOL_SOCKET && (name == SO_RCVBUF || name == SO_SNDBUF)) number /= 2;
  std::memcpy(value, &number, sizeof(number));
  *size = sizeof(number);
  return 0;
}

uint16_t Socket::LocalPort() {
  // An IPv6 address does not fit, but the host cuts it short without an error, and the port lies
  // in the part that is kept. The result is 0 on failure and for an unbound socket.
  sockaddr address{};
  int size = sizeof(address);
  return LocalAddress(&address, &size) == 0 ? PortOf(address) : 0;
}

void Socket::Complete(OVERLAPPED* overlapped, DWORD bytes, DWORD error) {
  // Written before the post, as a thread waiting on the port may look at the structure at once.
  // Without a port this is the only sign of completion.
  overlapped->Internal = error;
  if (_port) _port->Post({_key, overlapped, bytes, error});
}

}  // namespace win32
