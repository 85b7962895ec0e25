// A condition variable for use with a CriticalSection.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/critical_section.h"

namespace kavrel {

/// A sleeper may wake without cause, so it tests its condition in a loop.
class ConditionVariable {
 public:
  static std::unique_ptr<ConditionVariable> Create();
  virtual ~ConditionVariable() = default;

  /// Gives up `lock`, which the caller has entered exactly once, for the time of the sleep. Returns
  /// false if the time ran out.
  virtual bool SleepCS(CriticalSection& lock, uint32_t maxTimeInMS) = 0;
  virtual void SleepCS(CriticalSection& lock) = 0;

  virtual void Wake() = 0;
  virtual void WakeAll() = 0;
};

}  // namespace kavrel
