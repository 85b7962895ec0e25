// The process's Thread objects, and which of them belongs to the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "platform/critical_section.h"

namespace kavrel::base {

class Thread;

/// Any thread may call.
class ThreadRegistry {
 public:
  /// Null on a thread that has none.
  static Thread* CurrentThread();

  /// Gives the calling thread a Thread unless it has one. It can be neither started nor joined.
  static Thread* WrapCurrentThread();
  /// Deletes the calling thread's Thread if it came from WrapCurrentThread.
  static void UnwrapCurrentThread();

  static size_t ThreadCount();

  ~ThreadRegistry();

 private:
  friend class Thread;

  /// Every Thread shares in it, since an abandoned worker may still run after main().
  static const std::shared_ptr<ThreadRegistry>& Instance();

  ThreadRegistry();
  void Add(Thread* thread);
  void Remove(Thread* thread);
  Thread* Current() const;
  void SetCurrent(Thread* thread);

  const uint32_t _slot;
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  std::set<Thread*> _threads;
};

}  // namespace kavrel::base
