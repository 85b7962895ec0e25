// Keeps something alive while threads use it, without ever making those threads wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/condition_variable.h"
#include "platform/critical_section.h"

namespace kavrel::engine {

/// Users enter while the gate is open and are turned away once it is closed; the owner then waits
/// for those inside to leave. Unlike a reader/writer lock, it may be entered again by a thread that
/// is inside while the owner waits, and the audio threads never queue behind the owner.
class UsageGate {
 public:
  struct Leaver {
    void operator()(UsageGate* gate) const { gate->Leave(); }
  };
  /// Proof of being inside. Null if the gate was closed.
  using Pass = std::unique_ptr<UsageGate, Leaver>;

  [[nodiscard]] Pass TryEnter();

  bool IsOpen() const { return (_state & kOpen) != 0; }
  void Open() { _state |= kOpen; }

  /// Returns whether it was open, so that of two closers exactly one goes on.
  [[nodiscard]] bool Close() { return (_state.fetch_and(~kOpen) & kOpen) != 0; }

  /// For a closed gate. The caller must not hold a pass itself.
  void WaitUntilEmpty();

 private:
  static constexpr uint32_t kOpen = 0x80000000;

  void Leave();

  std::atomic<uint32_t> _state = 0;  ///< kOpen, and the number of passes.
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  const std::unique_ptr<ConditionVariable> _emptied = ConditionVariable::Create();
};

}  // namespace kavrel::engine
