// Messages, what they carry and who receives them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kavrel::base {

/// Matches every id in PostQueue::Clear.
inline constexpr uint32_t kAnyMessageId = 0xFFFFFFFF;
/// A message with this id is never handed out: when its turn comes, its payload is deleted.
inline constexpr uint32_t kDisposeMessageId = 0xFFFFFFFE;

class MessagePayload {
 public:
  virtual ~MessagePayload() = default;
};

class MessageTarget;

struct PostedMessage {
  /// A null target and kAnyMessageId match everything.
  bool Matches(const MessageTarget* wantedTarget, uint32_t wantedId) const {
    return (!wantedTarget || wantedTarget == target) &&
           (wantedId == kAnyMessageId || wantedId == id);
  }

  MessageTarget* target = nullptr;
  uint32_t id = 0;
  MessagePayload* data = nullptr;
  uint32_t stamp = 0;  ///< The tick by which a time-sensitive message should be handled, or 0.

  /// Owns `data`, unless that is only lent: by a synchronous send or by a peek. A handler that
  /// wants to keep a posted payload moves it out of here.
  std::unique_ptr<MessagePayload> ownedData;
};

using MessageList = std::vector<PostedMessage>;

class MessageTarget {
 public:
  /// Removes the messages for this target from every queue.
  virtual ~MessageTarget();

  virtual void HandleMessage(PostedMessage* message) = 0;
};

}  // namespace kavrel::base
