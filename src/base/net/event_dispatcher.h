// What a socket server waits for: a socket, or an event of the dispatcher's own.
#pragma once

#include <cstdint>

namespace kavrel::base {

/// A Winsock SOCKET.
using SocketHandle = uintptr_t;
inline constexpr SocketHandle kNoSocket = ~SocketHandle{0};

enum class SocketType { kStream = 1, kDatagram = 2 };

using SocketEvents = uint32_t;
inline constexpr SocketEvents kReadEvent = 1;
inline constexpr SocketEvents kWriteEvent = 2;
inline constexpr SocketEvents kConnectEvent = 4;
inline constexpr SocketEvents kCloseEvent = 8;
inline constexpr SocketEvents kAcceptEvent = 16;

/// Called on the thread that waits, with the server's lock held.
class EventDispatcher {
 public:
  virtual ~EventDispatcher() = default;

  /// Either a socket with the events wanted of it (a close is always reported), or a WSAEVENT.
  virtual SocketHandle Descriptor() const { return kNoSocket; }
  virtual SocketEvents RequestedEvents() const { return 0; }
  virtual void* OwnEvent() const { return nullptr; }

  /// For an own event, both come with no bits.
  virtual void BeforeEvent(SocketEvents) {}
  virtual void HandleEvents(SocketEvents events, int error) = 0;

  /// Before each wait. True if it has just signalled a close, and so sits this wait out.
  virtual bool PendingCloseCheck() { return false; }
};

}  // namespace kavrel::base
