// A reader/writer lock and its holders.
#pragma once

#include <memory>

namespace kavrel {

/// Not recursive, and a waiting writer holds new readers back: a thread that takes the shared lock
/// twice can deadlock.
class RWLock {
 public:
  static std::unique_ptr<RWLock> Create();
  virtual ~RWLock() = default;

  virtual void AcquireLockExclusive() = 0;
  virtual void ReleaseLockExclusive() = 0;
  virtual void AcquireLockShared() = 0;
  virtual void ReleaseLockShared() = 0;

 protected:
  [[nodiscard]] virtual int Init() = 0;
};

template <void (RWLock::*Acquire)(), void (RWLock::*Release)()>
class ScopedRWLock {
 public:
  [[nodiscard]] explicit ScopedRWLock(RWLock& lock) : _lock(lock) { (_lock.*Acquire)(); }
  ScopedRWLock(const ScopedRWLock&) = delete;
  ScopedRWLock& operator=(const ScopedRWLock&) = delete;
  ~ScopedRWLock() { (_lock.*Release)(); }

 private:
  RWLock& _lock;
};

using ScopedSharedLock = ScopedRWLock<&RWLock::AcquireLockShared, &RWLock::ReleaseLockShared>;
using ScopedExclusiveLock =
    ScopedRWLock<&RWLock::AcquireLockExclusive, &RWLock::ReleaseLockExclusive>;

}  // namespace kavrel
