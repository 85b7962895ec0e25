// The place where one object of the application is registered and called.
#pragma once

#include <atomic>
#include <memory>

#include "engine/statistics.h"
#include "platform/critical_section.h"

namespace kavrel::engine {

/// Calls are made under the slot's lock, so they never overlap and none is running once the object
/// has been removed. Each slot has a lock of its own: a transport that hands packets straight to
/// another channel's cipher would otherwise cross locks with traffic in the other direction.
template <typename Callback>
class CallbackSlot {
 public:
  bool IsSet() const { return _callback != nullptr; }

  /// Stores `callback`, which may be null, and returns whether there was one before.
  bool Replace(Callback* callback) {
    const ScopedLock lock(*_lock);
    return _callback.exchange(callback) != nullptr;
  }

  /// The API's rule for registering: a second object is an error. `what` begins its message.
  int Register(Callback& callback, Statistics& statistics, const char* what) {
    const ScopedLock lock(*_lock);
    if (IsSet()) return statistics.Fail(ORV_INVALID_OPERATION, "%s already enabled", what);
    _callback = &callback;
    return 0;
  }

  /// The API's rule for deregistering: having nothing to remove is only a warning.
  int DeRegister(Statistics& statistics, const char* what) {
    if (!Replace(nullptr)) statistics.Warn(ORV_INVALID_OPERATION, "%s already disabled", what);
    return 0;
  }

  /// Runs `call` on the registered object. False if there is none, which costs no lock.
  template <typename Action>
  bool Call(Action&& call) const {
    if (!IsSet()) return false;
    const ScopedLock lock(*_lock);
    Callback* const callback = _callback;
    if (callback) call(*callback);
    return callback != nullptr;
  }

 private:
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  std::atomic<Callback*> _callback = nullptr;
};

}  // namespace kavrel::engine
