/*
 * Gives Winsock's blocking, non-blocking and event-driven behaviour to a host descriptor that
 * itself never blocks. Blocking calls are loops in RetryWhileBlocked, which lets go of the mutex
 * while it waits. Conditions are not stored as they arise: DueConditions works them out afresh
 * from the host and leaves out what was not selected or was already reported. The poller's thread,
 * through OnReady, and the calls, through Rearm, both end in SetEventIfDue; CollectEvents then
 * marks what it hands over as reported.
 */
#include "sockets/plain_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>

namespace win32 {
namespace {

/// How soon a blocked call notices that another thread has closed its socket.
constexpr int kCloseCheckMs = 50;

// Gives 0 on a timeout and on failure alike. The host skips a negative descriptor, so a closed
// socket also gives 0. POLLERR and POLLHUP can come back without being asked for.
short Poll(int descriptor, short events, int timeoutMs) {
  pollfd entry = {descriptor, events, 0};
  return poll(&entry, 1, timeoutMs) > 0 ? entry.revents : short{0};
}

// The host writes the length straight into the caller's int, and a null pointer stays null.
socklen_t* HostSize(int* size) { return reinterpret_cast<socklen_t*>(size); }

}  // namespace

// The host descriptor never blocks, so that no call sleeps with the mutex.
PlainSocket::PlainSocket(int descriptor, bool datagram) : Socket(descriptor), _datagram(datagram) {
  fcntl(descriptor, F_SETFL, O_NONBLOCK);
}

// `call` runs with the mutex held and returns WSAEWOULDBLOCK to be tried again. What Poll finds
// does not matter, since the next turn asks the host anyway. After a close that turn meets
// descriptor -1, so a host call fails with WSAENOTSOCK and the loop ends.
template <typename Call>
int PlainSocket::RetryWhileBlocked(std::unique_lock<std::mutex>& lock, short readiness, Call call) {
  for (;;) {
    const int error = call();
    // The host tells of a reset only once, and the close condition must still carry it.
    if (error == WSAECONNRESET) _closeError = error;
    if (error != WSAEWOULDBLOCK || _nonBlocking) return error;
    // Copied under the mutex, because a close may replace the member during the wait.
    const int descriptor = _descriptor;
    lock.unlock();
    Poll(descriptor, readiness, kCloseCheckMs);
    lock.lock();
  }
}

int PlainSocket::SetNonBlocking(bool nonBlocking) {
  const std::lock_guard lock(_mutex);
  // A socket with selected conditions must stay non-blocking. Selecting none makes the way back
  // possible.
  if (!nonBlocking && _selected != 0) return WSAEINVAL;
  _nonBlocking = nonBlocking;
  return 0;
}

int PlainSocket::Connect(const sockaddr* address, int size) {
  std::unique_lock lock(_mutex);
  const int error = ErrorOf(::connect(_descriptor, address, static_cast<socklen_t>(size)));
  // For a datagram socket the connect only sets the peer and is already done. For a stream
  // WSAEWOULDBLOCK means that the connect is under way.
  if (_datagram || (error != 0 && error != WSAEWOULDBLOCK)) return error;

  _state = State::kConnecting;
  _connectEnded = false;
  // The state must be set before this, since Rearm looks for due conditions at once and may
  // already find the connect ended.
  Rearm(FD_CONNECT);
  if (_nonBlocking) return WSAEWOULDBLOCK;
  return RetryWhileBlocked(lock, POLLOUT, [&] {
    // Without this check a close would leave the loop running for ever: FinishConnect sees nothing
    // on descriptor -1 and never ends the connect.
    if (_descriptor < 0) return WSAENOTSOCK;
    FinishConnect();
    return _connectEnded ? _connectError : WSAEWOULDBLOCK;
  });
}

int PlainSocket::Listen(int backlog) {
  const std::lock_guard lock(_mutex);
  const int error = ErrorOf(::listen(_descriptor, backlog));
  if (error == 0) _state = State::kListening;
  return error;
}

int PlainSocket::Accept(sockaddr* address, int* size, std::shared_ptr<PlainSocket>& accepted) {
  std::unique_lock lock(_mutex);
  int descriptor = -1;
  const int error = RetryWhileBlocked(lock, POLLIN, [&] {
    descriptor = accept4(_descriptor, address, HostSize(size), SOCK_CLOEXEC);
    return ErrorOf(descriptor);
  });
  // With two connections waiting, the first accept takes one, and this sets the event again for
  // the other.
  Rearm(FD_ACCEPT);
  if (error != 0) return error;
  accepted = std::make_shared<PlainSocket>(descriptor, false);
  // Send and Receive refuse a stream in any other state.
  accepted->_state = State::kConnected;
  accepted->_nonBlocking = _nonBlocking;
  return 0;
}

int PlainSocket::PeerAddress(sockaddr* address, int* size) {
  const std::lock_guard lock(_mutex);
  return ErrorOf(::getpeername(_descriptor, address, HostSize(size)));
}

int PlainSocket::Send(std::span<const char> data, const sockaddr* to, int toSize, int& sent) {
  std::unique_lock lock(_mutex);
  // A non-blocking connect may have ended since the last call, and only this moves the state on.
  FinishConnect();
  if (!_datagram && _state != State::kConnected) return WSAENOTCONN;
  sent = 0;
  const int error = RetryWhileBlocked(lock, POLLOUT, [&] {
    const ssize_t count = ::sendto(_descriptor, data.data(), data.size(), MSG_NOSIGNAL, to,
                                   static_cast<socklen_t>(toSize));
    if (count < 0) return ErrorOf(count);
    sent += static_cast<int>(count);
    data = data.subspan(count);
    // A blocking send goes on until the host has taken everything. If it takes 60 of 100 bytes,
    // `sent` is 60 and the loop waits to send the other 40; a non-blocking send returns with the
    // 60.
    return data.empty() || _nonBlocking ? 0 : WSAEWOULDBLOCK;
  });
  if (error == WSAEWOULDBLOCK) Rearm(FD_WRITE);
  return error;
}

int PlainSocket::Receive(std::span<char> buffer, int flags, sockaddr* from, int* fromSize,
                         int& received) {
  std::unique_lock lock(_mutex);
  FinishConnect();
  if (!_datagram && _state != State::kConnected) return WSAENOTCONN;
  const int error = RetryWhileBlocked(lock, POLLIN, [&] {
    // For a datagram MSG_TRUNC makes the host return the full length: 1500 bytes into a buffer of
    // 1000 give 1500, hence WSAEMSGSIZE below. On a TCP stream the flag would throw data away.
    received = static_cast<int>(::recvfrom(_descriptor, buffer.data(), buffer.size(),
                                           _datagram ? flags | MSG_TRUNC : flags, from,
                                           HostSize(fromSize)));
    return ErrorOf(received);
  });
  // If data is left, this sets the event again.
  Rearm(FD_READ);
  if (error == WSAECONNREFUSED) return WSAECONNRESET;  // An ICMP "port unreachable".
  return received > std::ssize(buffer) ? WSAEMSGSIZE : error;
}

int PlainSocket::Select(std::shared_ptr<Event> event, long conditions) {
  const std::lock_guard lock(_mutex);
  if (_descriptor < 0) return WSAENOTSOCK;
  // The descriptor is watched from the first Select on; later ones only change the event and the
  // conditions.
  if (!_event) {
    Poller::Instance().Watch(_descriptor, EPOLLIN | EPOLLOUT | EPOLLRDHUP, weak_from_this());
  }
  _event = std::move(event);
  _selected = conditions;
  _nonBlocking = true;
  // A new event must also learn of what an earlier one reported. The end of a connect and the
  // close stay reported, as they are told only once.
  Rearm(FD_READ | FD_WRITE | FD_ACCEPT);
  return 0;
}

int PlainSocket::CollectEvents(WSANETWORKEVENTS& events) {
  const std::lock_guard lock(_mutex);
  // This must come before the errors are read, because working out the conditions may update both.
  events = {.lNetworkEvents = DueConditions()};
  events.iErrorCode[FD_CONNECT_BIT] = _connectError;
  events.iErrorCode[FD_CLOSE_BIT] = _closeError;
  _reported |= events.lNetworkEvents;
  return 0;
}

// The event bits are not needed, as the conditions are polled afresh. A call without cause
// therefore sets nothing that is not due.
void PlainSocket::OnReady(uint32_t) {
  const std::lock_guard lock(_mutex);
  SetEventIfDue();
}

// Reading SO_ERROR also clears it in the host, so callers must keep the result.
int PlainSocket::TakeHostError() {
  int error = 0;
  socklen_t size = sizeof(error);
  ::getsockopt(_descriptor, SOL_SOCKET, SO_ERROR, &error, &size);
  return error == 0 ? 0 : WinsockError(error);
}

// Does nothing while the connect is still under way. A failed one returns the socket to idle, but
// _connectEnded stays true so that FD_CONNECT can carry the error.
void PlainSocket::FinishConnect() {
  if (_state != State::kConnecting || Poll(_descriptor, POLLOUT, 0) == 0) return;
  _connectEnded = true;
  _connectError = TakeHostError();
  _state = _connectError == 0 ? State::kConnected : State::kIdle;
}

long PlainSocket::StreamConditions(short ready) {
  // To the host the end of the stream is readable too; to Windows only data is.
  int unread = 0;
  ioctl(_descriptor, FIONREAD, &unread);
  const long read = unread > 0 ? FD_READ : 0;
  // An error noted by RetryWhileBlocked is kept, since the host would no longer report it.
  if ((ready & POLLERR) != 0 && _closeError == 0) _closeError = TakeHostError();
  const long write = (ready & (POLLOUT | POLLHUP)) == POLLOUT ? FD_WRITE : 0;
  return read | write | ((ready & (POLLRDHUP | POLLHUP)) != 0 ? FD_CLOSE : 0);
}

long PlainSocket::DueConditions() {
  FinishConnect();
  const short ready = Poll(_descriptor, POLLIN | POLLOUT | POLLRDHUP, 0);
  long holding = _connectEnded ? FD_CONNECT : 0;
  if (_datagram) {
    // A pending error counts as readable, so that the caller receives and is given it.
    if ((ready & (POLLIN | POLLERR)) != 0) holding |= FD_READ;
    if ((ready & POLLOUT) != 0) holding |= FD_WRITE;
  } else if (_state == State::kListening) {
    if ((ready & POLLIN) != 0) holding |= FD_ACCEPT;
  } else if (_state == State::kConnected) {
    holding |= StreamConditions(ready);
  }
  // If reading and writing are both possible and selected but FD_READ has been reported, only
  // FD_WRITE is due.
  return holding & _selected & ~_reported;
}

void PlainSocket::SetEventIfDue() {
  if (_event && DueConditions() != 0) _event->Set();
}

// The check at once is needed because the poller reports changes only: a condition that simply
// goes on holding would not wake it again.
void PlainSocket::Rearm(long conditions) {
  _reported &= ~conditions;
  SetEventIfDue();
}

}  // namespace win32
