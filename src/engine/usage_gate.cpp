#include "engine/usage_gate.h"

namespace kavrel::engine {

UsageGate::Pass UsageGate::TryEnter() {
  uint32_t state = _state;
  while ((state & kOpen) != 0) {
    if (_state.compare_exchange_weak(state, state + 1)) return Pass(this);
  }
  return nullptr;
}

void UsageGate::Leave() {
  if (--_state != 0) return;
  // The last one out of a closed gate. The lock keeps the wake-up from falling between the owner's
  // test and its sleep.
  const ScopedLock lock(*_lock);
  _emptied->WakeAll();
}

void UsageGate::WaitUntilEmpty() {
  const ScopedLock lock(*_lock);
  while (_state != 0) _emptied->SleepCS(*_lock);
}

}  // namespace kavrel::engine
