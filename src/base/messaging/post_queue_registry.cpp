#include "base/messaging/post_queue_registry.h"

#include "base/messaging/post_queue.h"

namespace kavrel::base {

MessageTarget::~MessageTarget() { PostQueueRegistry::Instance().ClearTarget(this); }

PostQueueRegistry& PostQueueRegistry::Instance() {
  static auto* const registry = new PostQueueRegistry;
  return *registry;
}

void PostQueueRegistry::Add(PostQueue* queue) {
  ScopedLock lock(*_lock);
  _queues.insert(queue);
}

void PostQueueRegistry::Remove(PostQueue* queue) {
  ScopedLock lock(*_lock);
  _queues.erase(queue);
}

void PostQueueRegistry::ClearTarget(const MessageTarget* target) {
  MessageList removed;  // Outlives the lock: a payload may own further targets, or a queue.
  ScopedLock lock(*_lock);
  for (PostQueue* const queue : _queues) queue->Clear(target, kAnyMessageId, &removed);
}

}  // namespace kavrel::base
