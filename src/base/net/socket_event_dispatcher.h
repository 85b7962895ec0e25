// A non-blocking socket whose events the server turns into its signals.
#pragma once

#include <cstdint>
#include <optional>

#include "base/net/event_dispatcher.h"
#include "base/net/net_socket.h"

namespace kavrel::base {

class SocketEventDispatcher final : public NetSocket, private EventDispatcher {
 public:
  explicit SocketEventDispatcher(EventSocketServer& server, SocketHandle handle = kNoSocket);
  ~SocketEventDispatcher() override { static_cast<void>(Close()); }  // The error is recorded.

  [[nodiscard]] bool Create(SocketType type) override;
  [[nodiscard]] int Close() override;

 private:
  void JoinServer();

  SocketHandle Descriptor() const override { return _handle; }
  SocketEvents RequestedEvents() const override { return _enabledEvents; }
  void BeforeEvent(SocketEvents events) override;
  void HandleEvents(SocketEvents events, int error) override;
  bool PendingCloseCheck() override;

  /// New for each system socket and 0 without one, so it shows what a handler has done.
  uint32_t _id = 0;
  std::optional<int> _pendingCloseError;
};

}  // namespace kavrel::base
