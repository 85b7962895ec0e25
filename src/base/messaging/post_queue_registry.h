// The queues that have ever held a message, so that a target can be removed from all of them.
#pragma once

#include <memory>
#include <set>

#include "platform/critical_section.h"

namespace kavrel::base {

class MessageTarget;
class PostQueue;

/// Any thread may call. Its lock is taken before a queue's, never after.
class PostQueueRegistry {
 public:
  /// Never destroyed, since targets and queues may outlive main().
  static PostQueueRegistry& Instance();

  void Add(PostQueue* queue);
  void Remove(PostQueue* queue);
  void ClearTarget(const MessageTarget* target);

 private:
  PostQueueRegistry() = default;

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  std::set<PostQueue*> _queues;
};

}  // namespace kavrel::base
