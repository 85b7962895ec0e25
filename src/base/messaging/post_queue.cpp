/*
 * Queues messages for targets and hands them out through Take: a peeked message first, then, once
 * waiting synchronous sends have been dispatched on the spot, the ready ones, which delayed
 * messages join at the back when due. New entries pass through Enqueue, which registers the queue
 * on first use and wakes the server in which Take sleeps. After Quit nothing new gets in, but Take
 * still hands out what is ready.
 */
#include "base/messaging/post_queue.h"

#include <algorithm>
#include <utility>

#include "base/messaging/pending_send.h"
#include "base/messaging/post_queue_registry.h"

namespace kavrel::base {
namespace {

constexpr int kTimeSensitiveLatencyMs = 150;

PostedMessage OwningMessage(MessageTarget* target, uint32_t id,
                            std::unique_ptr<MessagePayload> data) {
  MessagePayload* const payload = data.get();
  return {.target = target, .id = id, .data = payload, .ownedData = std::move(data)};
}

// The result is kForever just when both waits are.
int ShorterWait(int aMs, int bMs) {
  if (aMs == kForever) return bMs;
  return bMs == kForever ? aMs : std::min(aMs, bMs);
}

/// Hands each matching entry to `take` and erases it. The others keep their order.
template <typename Entries, typename Matches, typename Take>
void Extract(Entries& entries, Matches matches, Take take) {
  // Matching entries end up at the back in their old order, so `take` also sees them oldest first.
  const auto first = std::stable_partition(entries.begin(), entries.end(),
                                           [&](const auto& entry) { return !matches(entry); });
  std::for_each(first, entries.end(), take);
  entries.erase(first, entries.end());
}

}  // namespace

bool QueueLink::IsAlive() const {
  ScopedLock lock(*_lock);
  return _queue != nullptr;
}

// The lock is held throughout the post, so Cut, and with it the queue's destructor, waits for a
// post in progress. After the cut the payload is simply deleted.
void QueueLink::Post(MessageTarget* target, uint32_t id, std::unique_ptr<MessagePayload> data) {
  ScopedLock lock(*_lock);
  if (_queue) _queue->Post(target, id, std::move(data));
}

void QueueLink::Cut() {
  ScopedLock lock(*_lock);
  _queue = nullptr;
}

PostQueue::PostQueue(EventSocketServer* server)
    : _ownServer(server ? nullptr : std::make_unique<EventSocketServer>()),
      _server(server ? *server : *_ownServer) {
  _server.AttachQueue(this);
}

// The signal comes first, while links can still reach the queue. The server is detached last,
// because Quit still wakes it.
PostQueue::~PostQueue() {
  destroyedSignal.Emit();
  _link->Cut();
  Quit();  // A payload's destructor must not post anything new.
  if (_registered) PostQueueRegistry::Instance().Remove(this);
  Clear(nullptr);
  _server.AttachQueue(nullptr);
}

void PostQueue::Quit() {
  ScopedLock lock(*_lock);
  _quitting = true;
  _server.Wake();
}

template <typename Insert>
void PostQueue::Enqueue(Insert insert) {
  if (_quitting) return;
  if (!_registered) {
    PostQueueRegistry::Instance().Add(this);
    _registered = true;
  }
  ScopedLock lock(*_lock);
  // Checked again because Quit may have come in before the lock was taken. An entry turned away
  // here stays with the caller, whose copy deletes the payload.
  if (_quitting) return;
  insert();
  _server.Wake();
}

void PostQueue::Post(MessageTarget* target, uint32_t id, std::unique_ptr<MessagePayload> data,
                     bool timeSensitive) {
  PostedMessage message = OwningMessage(target, id, std::move(data));
  if (timeSensitive) message.stamp = TimeAfter(kTimeSensitiveLatencyMs);
  Enqueue([&] { _ready.push_back(std::move(message)); });
}

void PostQueue::PostAfter(int delayMs, MessageTarget* target, uint32_t id,
                          std::unique_ptr<MessagePayload> data) {
  PostAtTime(TimeAfter(delayMs), target, id, std::move(data));
}

void PostQueue::PostAtTime(uint32_t tick, MessageTarget* target, uint32_t id,
                           std::unique_ptr<MessagePayload> data) {
  PostedMessage message = OwningMessage(target, id, std::move(data));
  Enqueue([&] {
    _timed.push_back({tick, _nextSequence++, std::move(message)});
    std::push_heap(_timed.begin(), _timed.end(), ComesLater);
  });
}

// The standard heap keeps its greatest element in front, so ordering by "later" puts the earliest
// there: of ticks 100 and 250, 100 leads. The sequence number keeps messages for the same tick in
// posting order.
bool PostQueue::ComesLater(const TimedMessage& a, const TimedMessage& b) {
  if (a.trigger != b.trigger) return TimeIsLater(b.trigger, a.trigger);
  return WrapDiff32(a.sequence, b.sequence) > 0;
}

bool PostQueue::Take(PostedMessage* out, int waitMs, bool processIo) {
  *out = {};  // First, since an old payload may own the target of the next message.
  if (TakePeeked(out)) return true;
  const Deadline deadline(waitMs);
  do {
    // Read first: whatever was accepted before the quit is then seen in this round.
    const bool quitting = _quitting;
    ServeSends();
    if (TakeDue(out)) return true;
    // Tested after TakeDue, so ready messages are drained before the quit shows. Delayed ones that
    // are not yet due stay behind.
    if (quitting) return false;
    const int sleepMs = ShorterWait(deadline.RemainingMs(), TimeToNextMessage());
    if (!_server.Wait(sleepMs, processIo)) return false;
  } while (!deadline.Reached());
  return false;
}

bool PostQueue::TakePeeked(PostedMessage* out) {
  ScopedLock lock(*_lock);
  if (!_peeked) return false;
  *out = std::move(*_peeked);
  _peeked.reset();
  return true;
}

bool PostQueue::TakeDue(PostedMessage* out) {
  // PopDue has released its lock by now, so a disposed payload's destructor runs outside it and
  // may post to this queue.
  while (std::optional<PostedMessage> message = PopDue()) {
    if (message->id == kDisposeMessageId) continue;
    *out = std::move(*message);
    return true;
  }
  return false;
}

std::optional<PostedMessage> PostQueue::PopDue() {
  ScopedLock lock(*_lock);
  const uint32_t now = TimeNow();
  // At tick 1000, messages due at 990 and 1000 move over in that order, behind those already
  // ready, and one due at 1001 stays.
  while (!_timed.empty() && !TimeIsLater(now, _timed.front().trigger)) {
    std::pop_heap(_timed.begin(), _timed.end(), ComesLater);
    _ready.push_back(std::move(_timed.back().message));
    _timed.pop_back();
  }
  if (_ready.empty()) return std::nullopt;
  PostedMessage message = std::move(_ready.front());
  _ready.pop_front();
  return message;
}

// The message stays in _peeked, which keeps the payload; `out` merely borrows it until Take or
// Clear removes the message. Peeking again returns the same one without waiting.
bool PostQueue::PeekNext(PostedMessage* out, int waitMs) {
  *out = {};
  ScopedLock lock(*_lock);
  if (!_peeked) {
    PostedMessage message;
    // Take may sleep and run handlers, so the lock is given up until the end of this `if`;
    // otherwise other threads could not post meanwhile.
    if (ScopedUnlock unlock(*_lock); !Take(&message, waitMs)) return false;
    _peeked = std::move(message);
  }
  *out = {_peeked->target, _peeked->id, _peeked->data, _peeked->stamp};
  return true;
}

int PostQueue::TimeToNextMessage() const {
  ScopedLock lock(*_lock);
  if (!_ready.empty()) return 0;
  // An overdue message gives 0, not a negative wait.
  return _timed.empty() ? kForever : std::max(TimeUntil(_timed.front().trigger), 0);
}

void PostQueue::Clear(const MessageTarget* target, uint32_t id, MessageList* removed) {
  MessageList
      discarded;  // Outlives the lock: a payload may own a target, which clears in its turn.
  MessageList& taken = removed ? *removed : discarded;
  const auto matches = [&](const PostedMessage& message) { return message.Matches(target, id); };
  const auto take = [&](PostedMessage& message) { taken.push_back(std::move(message)); };

  ScopedLock lock(*_lock);
  Extract(
      _sends, [&](const auto& send) { return matches(send->Message()); },
      [&](const auto& send) {
        take(send->Message());
        // Releases the blocked sender although its message was never handled.
        send->Finish();
      });
  if (_peeked && matches(*_peeked)) {
    take(*_peeked);
    _peeked.reset();
  }
  Extract(_ready, matches, take);
  Extract(
      _timed, [&](const TimedMessage& timed) { return matches(timed.message); },
      [&](TimedMessage& timed) { take(timed.message); });
  // Taking entries out of the middle breaks the heap order that PopDue relies on.
  std::make_heap(_timed.begin(), _timed.end(), ComesLater);
}

// False when the queue is quitting or refusing sends. Nothing here will then finish the send, so
// the sender must not wait for it.
bool PostQueue::QueueSend(std::shared_ptr<PendingSend> send) {
  bool queued = false;
  Enqueue([&] {
    queued = !_sendsRefused;
    if (queued) _sends.push_back(std::move(send));
  });
  return queued;
}

std::shared_ptr<PendingSend> PostQueue::PopSend() {
  ScopedLock lock(*_lock);
  if (_sends.empty()) return nullptr;
  std::shared_ptr<PendingSend> send = std::move(_sends.front());
  _sends.pop_front();
  return send;
}

// Each send is popped under the lock but dispatched after its release, so the handler can use the
// queue. Its sender stays blocked until Finish.
void PostQueue::ServeSends() {
  while (const auto send = PopSend()) {
    Dispatch(&send->Message());
    send->Finish();
  }
}

// Setting the flag and emptying the list under one lock lets no send slip in between. PopSend
// takes the same lock again, so it has to be re-entrant.
void PostQueue::RefuseSends() {
  ScopedLock lock(*_lock);
  _sendsRefused = true;
  while (const auto send = PopSend()) send->Finish();
}

void PostQueue::AcceptSends() {
  ScopedLock lock(*_lock);
  _sendsRefused = false;
}

}  // namespace kavrel::base
