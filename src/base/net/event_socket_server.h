// Where a thread sleeps until a socket has news, another thread wakes it, or time is up.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "base/net/event_dispatcher.h"
#include "platform/critical_section.h"
#include "platform/owned.h"

namespace kavrel::base {

class NetSocket;
class PostQueue;

/// One thread waits; any thread may wake it, and add or remove dispatchers. A dispatcher's callback
/// may do all of that, and may wait again. The server must outlive its sockets.
class EventSocketServer {
 public:
  EventSocketServer();
  virtual ~EventSocketServer();

  /// A blocking socket, whose events are not watched. Null on failure.
  [[nodiscard]] std::unique_ptr<NetSocket> CreateSocket(SocketType type);
  /// A non-blocking socket that emits its signals from Wait. Null on failure.
  [[nodiscard]] std::unique_ptr<NetSocket> CreateEventSocket(SocketType type);

  /// Tells a derived server which queue sleeps in it; null when that queue goes.
  virtual void AttachQueue(PostQueue*) {}

  /// Returns after a Wake or after `waitMs`, which may be kForever, and until then serves the
  /// dispatchers if `processIo`. False if the system's wait fails.
  [[nodiscard]] virtual bool Wait(int waitMs, bool processIo);
  /// Ends the wait in progress, or else the next one.
  virtual void Wake();

  void AddDispatcher(EventDispatcher* dispatcher);
  void RemoveDispatcher(EventDispatcher* dispatcher);

 private:
  class WakeSignaler;
  struct WaitList;

  /// A pass over the dispatchers, which removals keep in step.
  struct Walk {
    size_t next;
    size_t end;
  };

  static void CloseEvent(void* event);
  using SocketEvent = Owned<void, &CloseEvent>;

  template <typename Visit>
  void WalkDispatchers(size_t end, Visit visit);
  WaitList PrepareWait(bool processIo);
  void Serve(EventDispatcher* eventOwner, bool processIo);

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  std::vector<EventDispatcher*> _dispatchers;
  std::vector<Walk*> _walks;

  bool _waiting = false;  ///< Used by the waiting thread only.
  const std::unique_ptr<WakeSignaler> _signaler;
  const SocketEvent _networkEvent;  ///< Shared by all sockets.
};

}  // namespace kavrel::base
