// The thread that tells sockets when the host has something new for them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace win32 {

class PollListener {
 public:
  virtual ~PollListener() = default;

  /// Runs on the poller's thread with epoll's event bits, once for each change. It may come without
  /// cause, and also just after Forget.
  virtual void OnReady(uint32_t events) = 0;
};

class Poller {
 public:
  /// Started on first use and never stopped, since sockets may outlive main().
  static Poller& Instance();

  /// Replaces any earlier watch of the descriptor. Conditions that already hold are reported.
  void Watch(int descriptor, uint32_t events, std::weak_ptr<PollListener> listener);
  void Forget(int descriptor);

 private:
  Poller();
  [[noreturn]] void Run();
  std::shared_ptr<PollListener> ListenerOf(int descriptor);

  const int _epoll;
  std::mutex _mutex;
  std::map<int, std::weak_ptr<PollListener>> _listeners;
};

}  // namespace win32
