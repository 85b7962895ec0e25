// A synchronous send on its way, shared by the blocked sender and the receiving queue.
#pragma once

#include <memory>

#include "base/messaging/message.h"
#include "platform/critical_section.h"

namespace kavrel::base {

class EventSocketServer;

class PendingSend {
 public:
  /// `senderServer` is where the sender sleeps. It must last until IsDone has returned true.
  PendingSend(PostedMessage message, EventSocketServer& senderServer);

  PostedMessage& Message() { return _message; }

  /// Lets the sender go, whether or not the message has been handled.
  void Finish();
  bool IsDone() const;

 private:
  PostedMessage _message;
  EventSocketServer& _senderServer;

  /// Covers the wake as well as the flag, so the sender cannot leave between the two. It is not the
  /// queue's lock, because the queue may be gone by the time the sender looks.
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  bool _done = false;
};

}  // namespace kavrel::base
