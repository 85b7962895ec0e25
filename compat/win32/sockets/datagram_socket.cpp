#include "sockets/datagram_socket.h"

#include <sys/epoll.h>

#include <cerrno>
#include <cstring>
#include <ctime>

// After <ctime>, which it needs.
#include <linux/errqueue.h>

namespace win32 {
namespace {

// A completion carries the kernel's error where the call itself would give Winsock's.
DWORD CompletionError(int winsockError) {
  if (winsockError == WSAEMSGSIZE) return ERROR_MORE_DATA;
  if (winsockError == WSAECONNRESET) return ERROR_PORT_UNREACHABLE;
  return static_cast<DWORD>(winsockError);
}

std::optional<sock_extended_err> TakeQueuedError(int descriptor) {
  alignas(cmsghdr) char control[256];
  msghdr message = {.msg_control = control, .msg_controllen = sizeof(control)};
  if (recvmsg(descriptor, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return std::nullopt;
  sock_extended_err error{};
  if (const cmsghdr* const header = CMSG_FIRSTHDR(&message)) {
    std::memcpy(&error, CMSG_DATA(header), sizeof(error));
  }
  return error;
}

}  // namespace

DatagramSocket::DatagramSocket(int descriptor, int family, bool qosCapable)
    : Socket(descriptor), _qosCapable(qosCapable) {
  // Without this the host tells only connected sockets of ICMP errors.
  constexpr int kOn = 1;
  const bool ipV6 = family == AF_INET6;
  SetOption(ipV6 ? SOL_IPV6 : SOL_IP, ipV6 ? IPV6_RECVERR : IP_RECVERR,
            reinterpret_cast<const char*>(&kOn), sizeof(kOn));
}

int DatagramSocket::SendTo(const WSABUF& buffer, const sockaddr* to, int toSize,
                           OVERLAPPED* overlapped) {
  const std::lock_guard lock(_mutex);
  while (::sendto(_descriptor, buffer.buf, buffer.len, 0, to, static_cast<socklen_t>(toSize)) < 0) {
    const int error = errno;
    if (error != EINTR && !CollectIcmpErrors(error)) return WinsockError(error);
    ServePendingReceives();
  }
  if (overlapped != nullptr) Complete(overlapped, buffer.len, NO_ERROR);
  return 0;
}

int DatagramSocket::ReceiveFrom(const Receive& receive, DWORD* bytes) {
  const std::lock_guard lock(_mutex);
  if (const auto outcome = _pending.Empty() ? TryReceive(receive) : std::nullopt) {
    *bytes = outcome->bytes;
    if (outcome->error == 0) Complete(receive.overlapped, outcome->bytes, NO_ERROR);
    return outcome->error;
  }
  receive.overlapped->Internal = STATUS_PENDING;
  _pending.Push(receive);
  if (!_watched) Poller::Instance().Watch(_descriptor, EPOLLIN, weak_from_this());
  _watched = true;
  return WSA_IO_PENDING;
}

int DatagramSocket::PendingReceives() {
  const std::lock_guard lock(_mutex);
  return static_cast<int>(_pending.Size());
}

void DatagramSocket::AbortReceives() {
  const std::lock_guard lock(_mutex);
  AbortPendingCalls();
}

void DatagramSocket::OnReady(uint32_t) {
  const std::lock_guard lock(_mutex);
  ServePendingReceives();
}

void DatagramSocket::AbortPendingCalls() {
  while (!_pending.Empty()) Complete(_pending.Pop().overlapped, 0, ERROR_OPERATION_ABORTED);
}

void DatagramSocket::ServePendingReceives() {
  while (!_pending.Empty()) {
    const std::optional<Outcome> outcome = TryReceive(_pending.Front());
    if (!outcome) return;
    Complete(_pending.Pop().overlapped, outcome->bytes, CompletionError(outcome->error));
  }
}

// Nothing when the receive has to wait.
std::optional<DatagramSocket::Outcome> DatagramSocket::TryReceive(const Receive& receive) {
  while (_unreachablePorts == 0) {
    iovec data = {receive.buffer.buf, receive.buffer.len};
    msghdr message = {.msg_name = receive.from,
                      .msg_namelen = static_cast<socklen_t>(*receive.fromSize),
                      .msg_iov = &data,
                      .msg_iovlen = 1};
    if (const ssize_t bytes = recvmsg(_descriptor, &message, MSG_DONTWAIT); bytes >= 0) {
      *receive.fromSize = static_cast<int>(message.msg_namelen);
      const bool cut = (message.msg_flags & MSG_TRUNC) != 0;
      return Outcome{static_cast<DWORD>(bytes), cut ? WSAEMSGSIZE : 0};
    }
    const int error = errno;
    if (error == EAGAIN) return std::nullopt;
    if (!CollectIcmpErrors(error)) return Outcome{0, WinsockError(error)};
  }
  --_unreachablePorts;
  return Outcome{0, WSAECONNRESET};
}

// The host fails whichever call comes after an ICMP error. True if that is why this one failed.
bool DatagramSocket::CollectIcmpErrors(int hostError) {
  bool causedByIcmp = hostError == ECONNREFUSED;
  while (const std::optional<sock_extended_err> error = TakeQueuedError(_descriptor)) {
    if (error->ee_origin != SO_EE_ORIGIN_LOCAL) causedByIcmp = true;
    if (error->ee_errno == ECONNREFUSED) ++_unreachablePorts;
  }
  return causedByIcmp;
}

}  // namespace win32
