// A message queue with a system thread behind it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/messaging/post_queue.h"
#include "base/messaging/thread_registry.h"

namespace kavrel::base {

class ThreadBody {
 public:
  virtual ~ThreadBody() = default;
  virtual void Run(Thread* thread) = 0;
};

/// Any thread may call any operation but Pump. A class that overrides Run calls Stop in its
/// destructor.
class Thread : public PostQueue {
 public:
  enum class Priority { kIdle = -1, kNormal = 0, kAboveNormal = 1, kHigh = 2 };

  explicit Thread(EventSocketServer* server = nullptr);
  /// Stops the thread and releases every blocked sender.
  ~Thread() override;

  /// The name that debuggers show, followed by the address of `object` if given. False once
  /// started.
  [[nodiscard]] bool SetName(std::string_view name, const void* object);
  std::string Name() const;

  /// On a started thread it applies at once, and is false if unknown or refused by the system.
  [[nodiscard]] bool SetPriority(Priority priority);
  Priority CurrentPriority() const;

  bool IsStarted() const;
  /// False for a wrapped thread.
  bool IsOwned() const;
  bool IsCurrent() const { return _registry->Current() == this; }

  /// Runs `body`, which the caller keeps, or else Run. A stopped thread needs Resume first.
  [[nodiscard]] bool Start(ThreadBody* body = nullptr);
  /// Quits and waits for the end. On a wrapped thread, or from the thread itself, it only quits.
  void Stop();

  /// Handles messages until the queue quits.
  virtual void Run() { Pump(kForever); }
  /// Handles messages for that long. False if it ended because the queue is quitting.
  bool Pump(int durationMs);

  /// Has the target handle the message on this thread and waits for that, serving sends to the
  /// caller meanwhile. The message is dropped if this thread is quitting or its body has ended, or
  /// if it is cleared first. In every case the caller keeps `data`.
  void SendSync(MessageTarget* target, uint32_t id = 0, MessagePayload* data = nullptr);

 private:
  friend class ThreadRegistry;

  void AdoptCallingThread();
  void Main();
  void Join();
  void WaitFor(const PendingSend& send);

  const std::shared_ptr<ThreadRegistry> _registry = ThreadRegistry::Instance();

  const std::unique_ptr<CriticalSection> _stateLock = CriticalSection::Create();
  std::string _name;
  Priority _priority = Priority::kNormal;
  bool _owned = true;
  ThreadBody* _body = nullptr;
  std::shared_ptr<void> _handle;  ///< Shared with those who are waiting for the end.
};

}  // namespace kavrel::base
