#include "base/net/socket_event_dispatcher.h"

#include <winsock2.h>

#include <atomic>

namespace kavrel::base {
namespace {

uint32_t NewSocketId() {
  static std::atomic<uint32_t> last = 0;
  const uint32_t id = ++last;
  return id != 0 ? id : ++last;
}

}  // namespace

SocketEventDispatcher::SocketEventDispatcher(EventSocketServer& server, SocketHandle handle)
    : NetSocket(server, handle) {
  if (handle != kNoSocket) JoinServer();
}

bool SocketEventDispatcher::Create(SocketType type) {
  if (!NetSocket::Create(type)) return false;
  JoinServer();
  return true;
}

void SocketEventDispatcher::JoinServer() {
  u_long nonBlocking = 1;
  ioctlsocket(_handle, FIONBIO, &nonBlocking);
  _id = NewSocketId();
  _server.AddDispatcher(this);
}

int SocketEventDispatcher::Close() {
  if (_handle == kNoSocket) return 0;
  _server.RemoveDispatcher(this);
  _id = 0;
  _pendingCloseError.reset();
  return NetSocket::Close();
}

void SocketEventDispatcher::BeforeEvent(SocketEvents events) {
  if (events & kConnectEvent) _state = State::kConnected;
}

void SocketEventDispatcher::HandleEvents(SocketEvents events, int error) {
  const uint32_t id = _id;
  const auto applies = [&](SocketEvents event) { return (events & event) != 0 && _id == id; };
  const auto emit = [&](SocketEvents event, Signal<NetSocket*>& signal) {
    if (!applies(event)) return;
    _enabledEvents &= ~event;
    signal.Emit(this);
  };
  emit(kReadEvent, readSignal);
  emit(kWriteEvent, writeSignal);
  emit(kConnectEvent, connectSignal);
  emit(kAcceptEvent, readSignal);
  if (applies(kCloseEvent)) _pendingCloseError = error;
}

bool SocketEventDispatcher::PendingCloseCheck() {
  char unread = 0;
  if (!_pendingCloseError || recv(_handle, &unread, 1, MSG_PEEK) > 0) return false;
  const int error = *_pendingCloseError;
  _pendingCloseError.reset();
  _state = State::kClosed;
  closeSignal.Emit(this, error);
  return true;
}

}  // namespace kavrel::base
