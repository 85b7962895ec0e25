#include <windows.h>

#include <array>

#include "platform/condition_variable.h"
#include "platform/windows/critical_section_windows.h"
#include "platform/windows/kernel_functions.h"

namespace kavrel {
namespace {

struct ConditionFunctions {
  static constexpr const char* kLoadedText = "Loaded native condition variables";

  [[nodiscard]] bool FindIn(const DynamicLibrary& kernel) {
    return kernel.Find("InitializeConditionVariable", initialize) &&
           kernel.Find("SleepConditionVariableCS", sleep) &&
           kernel.Find("WakeConditionVariable", wake) &&
           kernel.Find("WakeAllConditionVariable", wakeAll);
  }

  void(WINAPI* initialize)(CONDITION_VARIABLE*);
  BOOL(WINAPI* sleep)(CONDITION_VARIABLE*, CRITICAL_SECTION*, DWORD);
  void(WINAPI* wake)(CONDITION_VARIABLE*);
  void(WINAPI* wakeAll)(CONDITION_VARIABLE*);
};

class ConditionVariableWindows final : public ConditionVariable {
 public:
  explicit ConditionVariableWindows(const ConditionFunctions& system) : _system(system) {
    _system.initialize(&_variable);
  }

  bool SleepCS(CriticalSection& lock, uint32_t maxTimeInMS) override {
    auto* const section = static_cast<CriticalSectionWindows&>(lock).Native();
    return _system.sleep(&_variable, section, maxTimeInMS) != FALSE;
  }
  void SleepCS(CriticalSection& lock) override { SleepCS(lock, INFINITE); }
  void Wake() override { _system.wake(&_variable); }
  void WakeAll() override { _system.wakeAll(&_variable); }

 private:
  const ConditionFunctions& _system;
  CONDITION_VARIABLE _variable = {};
};

/// For systems without condition variables. Sleepers gather in one of two generations; WakeAll
/// releases that generation and sends later sleepers to the other.
class EmulatedConditionVariable final : public ConditionVariable {
 public:
  bool SleepCS(CriticalSection& lock, uint32_t maxTimeInMS) override {
    Generation& generation = JoinGeneration();
    const ScopedUnlock unlocked(lock);
    const HANDLE events[] = {_wakeOne.get(), generation.released.get()};
    const DWORD result = WaitForMultipleObjects(2, events, FALSE, maxTimeInMS);
    LeaveGeneration(generation);
    return result != WAIT_TIMEOUT;
  }

  void SleepCS(CriticalSection& lock) override { SleepCS(lock, INFINITE); }

  void Wake() override {
    ScopedLock lock(_lock);
    if (_generations[0].sleepers + _generations[1].sleepers > 0) SetEvent(_wakeOne.get());
  }

  void WakeAll() override {
    ScopedLock lock(_lock);
    const Generation& generation = _generations[_gathering];
    _gathering = 1 - _gathering;
    if (generation.sleepers > 0) SetEvent(generation.released.get());
  }

 private:
  struct Generation {
    const SystemHandle released{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    int sleepers = 0;
  };

  Generation& JoinGeneration() {
    ScopedLock lock(_lock);
    ++_generations[_gathering].sleepers;
    return _generations[_gathering];
  }

  // The last one out resets the event however it woke, or it would release later sleepers.
  void LeaveGeneration(Generation& generation) {
    ScopedLock lock(_lock);
    if (--generation.sleepers == 0) ResetEvent(generation.released.get());
  }

  CriticalSectionWindows _lock;
  std::array<Generation, 2> _generations;
  int _gathering = 0;
  const SystemHandle _wakeOne{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

}  // namespace

std::unique_ptr<ConditionVariable> ConditionVariable::Create() {
  if (const auto* system = KernelFunctions<ConditionFunctions>()) {
    return std::make_unique<ConditionVariableWindows>(*system);
  }
  return std::make_unique<EmulatedConditionVariable>();
}

}  // namespace kavrel
