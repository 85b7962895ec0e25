// The message loop of one thread, which sleeps in a socket server between messages.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "base/messaging/message.h"
#include "base/net/event_socket_server.h"
#include "base/signals.h"
#include "base/ticks.h"
#include "platform/critical_section.h"

namespace kavrel::base {

class PendingSend;
class PostQueue;

/// A way for other threads to post to a queue that may be destroyed at any moment.
class QueueLink {
 public:
  explicit QueueLink(PostQueue* queue) : _queue(queue) {}

  bool IsAlive() const;
  /// Ignored once the queue has gone.
  void Post(MessageTarget* target, uint32_t id, std::unique_ptr<MessagePayload> data);

 private:
  friend class PostQueue;
  void Cut();

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  PostQueue* _queue;
};

/// Any thread may post, clear and quit; one thread takes. No handler runs and no payload is deleted
/// under the lock. The operations are not virtual because other threads may still call them,
/// through the registry or a link, while a derived class is being destroyed.
class PostQueue {
 public:
  /// A given server must outlive the queue. Without one the queue makes its own.
  explicit PostQueue(EventSocketServer* server = nullptr);
  PostQueue(const PostQueue&) = delete;
  PostQueue& operator=(const PostQueue&) = delete;
  virtual ~PostQueue();

  EventSocketServer& SocketServer() { return _server; }
  std::shared_ptr<QueueLink> Link() const { return _link; }

  /// From now until Resume, posts and sends are ignored and Take does not wait.
  void Quit();
  bool IsQuitting() const { return _quitting; }
  void Resume() { _quitting = false; }

  void Post(MessageTarget* target, uint32_t id = 0, std::unique_ptr<MessagePayload> data = nullptr,
            bool timeSensitive = false);
  /// Messages for the same tick keep the order of their posting.
  void PostAfter(int delayMs, MessageTarget* target, uint32_t id = 0,
                 std::unique_ptr<MessagePayload> data = nullptr);
  void PostAtTime(uint32_t tick, MessageTarget* target, uint32_t id = 0,
                  std::unique_ptr<MessagePayload> data = nullptr);

  /// Serves synchronous sends, and sockets if `processIo`, until a message is due. False after the
  /// time limit, when the wait fails, or when the queue is quitting and has nothing more that is
  /// due.
  [[nodiscard]] bool Take(PostedMessage* out, int waitMs = kForever, bool processIo = true);
  /// The same, but the message and its payload stay for the next Take.
  [[nodiscard]] bool PeekNext(PostedMessage* out, int waitMs = 0);
  void Dispatch(PostedMessage* message) { message->target->HandleMessage(message); }

  /// Runs the handlers of the synchronous sends that wait for this queue.
  void ServeSends();

  /// Removes the matching messages, into `removed` if given, and releases matching senders.
  void Clear(const MessageTarget* target, uint32_t id = kAnyMessageId,
             MessageList* removed = nullptr);

  /// In milliseconds; kForever if no message is expected.
  int TimeToNextMessage() const;

  /// Emitted at the start of the queue's destruction.
  Signal<> destroyedSignal;

 protected:
  /// False if the send is refused.
  [[nodiscard]] bool QueueSend(std::shared_ptr<PendingSend> send);
  /// For the time in which nobody will serve sends: releases those that wait and refuses new ones.
  void RefuseSends();
  void AcceptSends();

 private:
  struct TimedMessage {
    uint32_t trigger;
    uint32_t sequence;
    PostedMessage message;
  };

  static bool ComesLater(const TimedMessage& a, const TimedMessage& b);

  template <typename Insert>
  void Enqueue(Insert insert);
  [[nodiscard]] bool TakePeeked(PostedMessage* out);
  [[nodiscard]] bool TakeDue(PostedMessage* out);
  std::optional<PostedMessage> PopDue();
  std::shared_ptr<PendingSend> PopSend();

  const std::unique_ptr<EventSocketServer> _ownServer;
  EventSocketServer& _server;
  const std::shared_ptr<QueueLink> _link = std::make_shared<QueueLink>(this);
  std::atomic<bool> _registered = false;

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  std::atomic<bool> _quitting = false;  ///< Set only under the lock.
  std::optional<PostedMessage> _peeked;
  std::deque<PostedMessage> _ready;
  std::vector<TimedMessage> _timed;  ///< A heap with the earliest at the front.
  uint32_t _nextSequence = 0;
  std::deque<std::shared_ptr<PendingSend>> _sends;
  bool _sendsRefused = false;
};

}  // namespace kavrel::base
