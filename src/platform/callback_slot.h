// The place where a module keeps an object that was registered to be called back, and the one rule
// by which every module calls it.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "platform/critical_section.h"

namespace kavrel {

/// Each callback has its own lock, held across the call. Calls are made under the slot's lock, so
/// they never overlap and none is running once the object has been removed. Each slot has a lock of
/// its own: a transport that hands packets straight to another channel's cipher would otherwise
/// cross locks with traffic in the other direction.
///
/// Any thread may register and call. An empty slot costs one atomic read and no lock, so the 10 ms
/// path pays nothing for a callback that nobody registered. The slot's lock comes after every lock
/// that a caller holds and before every lock that the callback takes, so nobody may register while
/// holding a lock that the callback takes.
template <typename Callback>
class CallbackSlot {
 public:
  bool IsSet() const { return _callback.load(std::memory_order_acquire) != nullptr; }

  /// Stores `callback`; null removes the object. Once this returns, the one removed is not called.
  void Set(Callback* callback) { static_cast<void>(Replace(callback)); }

  /// As Set, and says whether there was an object before.
  bool Replace(Callback* callback) {
    const ScopedLock lock(*_lock);
    return _callback.exchange(callback) != nullptr;
  }

  /// Stores `callback` only if the slot is empty, and says whether it did.
  [[nodiscard]] bool SetIfEmpty(Callback& callback) {
    const ScopedLock lock(*_lock);
    Callback* expected = nullptr;
    return _callback.compare_exchange_strong(expected, &callback);
  }

  /// Runs `call` on the registered object. False if there is none.
  template <typename Action>
  bool Call(Action&& call) const {
    if (!IsSet()) return false;
    const ScopedLock lock(*_lock);
    Callback* const callback = _callback.load(std::memory_order_relaxed);
    if (callback) std::forward<Action>(call)(*callback);
    return callback != nullptr;
  }

  /// The result of `call` on the registered object, or `none` if there is none.
  template <typename Result, typename Action>
  Result CallOr(Result none, Action&& call) const {
    if (!IsSet()) return none;
    const ScopedLock lock(*_lock);
    Callback* const callback = _callback.load(std::memory_order_relaxed);
    return callback ? static_cast<Result>(std::forward<Action>(call)(*callback)) : none;
  }

 private:
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  std::atomic<Callback*> _callback = nullptr;
};

}  // namespace kavrel
