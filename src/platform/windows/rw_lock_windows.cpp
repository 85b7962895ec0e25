#include <windows.h>

#include "platform/condition_variable.h"
#include "platform/rw_lock.h"
#include "platform/windows/kernel_functions.h"

namespace kavrel {
namespace {

struct SlimLockFunctions {
  static constexpr const char* kLoadedText = "Loaded Simple RW Lock";

  [[nodiscard]] bool FindIn(const DynamicLibrary& kernel) {
    return kernel.Find("InitializeSRWLock", initialize) &&
           kernel.Find("AcquireSRWLockExclusive", acquireExclusive) &&
           kernel.Find("ReleaseSRWLockExclusive", releaseExclusive) &&
           kernel.Find("AcquireSRWLockShared", acquireShared) &&
           kernel.Find("ReleaseSRWLockShared", releaseShared);
  }

  using Operation = void(WINAPI*)(SRWLOCK*);
  Operation initialize;
  Operation acquireExclusive;
  Operation releaseExclusive;
  Operation acquireShared;
  Operation releaseShared;
};

class RWLockWindows final : public RWLock {
 public:
  explicit RWLockWindows(const SlimLockFunctions& system) : _system(system) {}

  void AcquireLockExclusive() override { _system.acquireExclusive(&_lock); }
  void ReleaseLockExclusive() override { _system.releaseExclusive(&_lock); }
  void AcquireLockShared() override { _system.acquireShared(&_lock); }
  void ReleaseLockShared() override { _system.releaseShared(&_lock); }

 private:
  [[nodiscard]] int Init() override {
    _system.initialize(&_lock);
    return 0;
  }

  const SlimLockFunctions& _system;
  SRWLOCK _lock = {};
};

/// For systems without slim locks. Writers go first.
class EmulatedRWLock final : public RWLock {
 public:
  void AcquireLockExclusive() override {
    ScopedLock lock(*_lock);
    ++_waitingWriters;
    while (_writerActive || _activeReaders > 0) _writersTurn->SleepCS(*_lock);
    --_waitingWriters;
    _writerActive = true;
  }

  void ReleaseLockExclusive() override {
    ScopedLock lock(*_lock);
    _writerActive = false;
    if (_waitingWriters > 0) {
      _writersTurn->Wake();
    } else if (_waitingReaders > 0) {
      _readersTurn->WakeAll();
    }
  }

  void AcquireLockShared() override {
    ScopedLock lock(*_lock);
    ++_waitingReaders;
    while (_writerActive || _waitingWriters > 0) _readersTurn->SleepCS(*_lock);
    --_waitingReaders;
    ++_activeReaders;
  }

  void ReleaseLockShared() override {
    ScopedLock lock(*_lock);
    if (--_activeReaders == 0 && _waitingWriters > 0) _writersTurn->Wake();
  }

 private:
  [[nodiscard]] int Init() override {
    _lock = CriticalSection::Create();
    _readersTurn = ConditionVariable::Create();
    _writersTurn = ConditionVariable::Create();
    return 0;
  }

  std::unique_ptr<CriticalSection> _lock;
  std::unique_ptr<ConditionVariable> _readersTurn;
  std::unique_ptr<ConditionVariable> _writersTurn;
  bool _writerActive = false;
  int _activeReaders = 0;
  int _waitingReaders = 0;
  int _waitingWriters = 0;
};

}  // namespace

std::unique_ptr<RWLock> RWLock::Create() {
  std::unique_ptr<RWLock> lock;
  if (const auto* system = KernelFunctions<SlimLockFunctions>()) {
    lock = std::make_unique<RWLockWindows>(*system);
  } else {
    lock = std::make_unique<EmulatedRWLock>();
  }
  if (lock->Init() != 0) return nullptr;
  return lock;
}

}  // namespace kavrel
