// A TCP or UDP socket without overlapped calls, which can report its conditions through an event.
#pragma once

#include <span>

#include "sockets/socket.h"

namespace win32 {

/// As on Windows, a condition that has been reported is not reported again until the call that
/// deals with it has been made. The end of a connect and the peer's close are reported once.
class PlainSocket : public Socket {
 public:
  PlainSocket(int descriptor, bool datagram);

  int SetNonBlocking(bool nonBlocking);
  int Connect(const sockaddr* address, int size);
  int Listen(int backlog);
  int Accept(sockaddr* address, int* size, std::shared_ptr<PlainSocket>& accepted);
  int PeerAddress(sockaddr* address, int* size);
  int Send(std::span<const char> data, const sockaddr* to, int toSize, int& sent);
  int Receive(std::span<char> buffer, int flags, sockaddr* from, int* fromSize, int& received);

  /// Also makes the socket non-blocking. Conditions that already hold set the event at once.
  int Select(std::shared_ptr<Event> event, long conditions);
  int CollectEvents(WSANETWORKEVENTS& events);

 private:
  enum class State { kIdle, kListening, kConnecting, kConnected };

  void OnReady(uint32_t events) override;

  // These need the mutex.
  void AbortPendingCalls() override { _event.reset(); }
  template <typename Call>
  int RetryWhileBlocked(std::unique_lock<std::mutex>& lock, short readiness, Call call);
  int TakeHostError();
  void FinishConnect();
  long StreamConditions(short ready);
  long DueConditions();
  void SetEventIfDue();
  void Rearm(long conditions);

  const bool _datagram;
  State _state = State::kIdle;
  bool _nonBlocking = false;
  bool _connectEnded = false;
  int _connectError = 0;
  int _closeError = 0;

  std::shared_ptr<Event> _event;
  long _selected = 0;
  long _reported = 0;
};

}  // namespace win32
