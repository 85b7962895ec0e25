/*
 * Carries a message to the receiving queue and reports back: Finish sets a flag and wakes the
 * sender's server, and the sender checks IsDone.
 */
#include "base/messaging/pending_send.h"

#include <utility>

#include "base/net/event_socket_server.h"

namespace kavrel::base {

PendingSend::PendingSend(PostedMessage message, EventSocketServer& senderServer)
    : _message(std::move(message)), _senderServer(senderServer) {}

void PendingSend::Finish() {
  ScopedLock lock(*_lock);
  _done = true;
  _senderServer.Wake();
}

bool PendingSend::IsDone() const {
  ScopedLock lock(*_lock);
  return _done;
}

}  // namespace kavrel::base
