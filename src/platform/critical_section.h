// The recursive lock with which every object guards its own state, and its holders.
#pragma once

#include <memory>
#include <utility>

namespace kavrel {

class CriticalSection {
 public:
  static std::unique_ptr<CriticalSection> Create();
  virtual ~CriticalSection() = default;

  /// The owning thread may enter again; each Enter needs its Leave.
  virtual void Enter() = 0;
  virtual void Leave() = 0;
};

/// Holds a lock until the end of the scope or an earlier Leave.
class ScopedLock {
 public:
  [[nodiscard]] explicit ScopedLock(CriticalSection& lock) : _lock(&lock) { lock.Enter(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;
  ~ScopedLock() { Leave(); }

  void Leave() {
    if (_lock) std::exchange(_lock, nullptr)->Leave();
  }

 private:
  CriticalSection* _lock;
};

/// Gives up a held lock until the end of the scope, around a wait or a callback.
class ScopedUnlock {
 public:
  [[nodiscard]] explicit ScopedUnlock(CriticalSection& lock) : _lock(lock) { lock.Leave(); }
  ScopedUnlock(const ScopedUnlock&) = delete;
  ScopedUnlock& operator=(const ScopedUnlock&) = delete;
  ~ScopedUnlock() { _lock.Enter(); }

 private:
  CriticalSection& _lock;
};

}  // namespace kavrel
