// The one timer thread that does every module's periodic work.
#pragma once

#include <cstdint>

#include "orvane/module.h"

namespace kavrel {

/// Sleeps until the earliest module is due, at most 100 ms, then calls Process on each one that is,
/// newest registration first. Its lock is held meanwhile, so once DeRegisterModule returns the
/// module is no longer called.
class ProcessThread {
 public:
  /// -1 if it is running already or the thread cannot be started.
  [[nodiscard]] virtual int32_t Start() = 0;

  /// -1 if the thread did not end in time.
  [[nodiscard]] virtual int32_t Stop() = 0;

  /// -1 if the module is registered already.
  [[nodiscard]] virtual int32_t RegisterModule(Module* module) = 0;

  /// -1 if the module is not registered.
  [[nodiscard]] virtual int32_t DeRegisterModule(const Module* module) = 0;

  virtual ~ProcessThread() = default;
};

ProcessThread* CreateProcessThread();

/// Stops the thread if it still runs. Null is ignored.
void DestroyProcessThread(ProcessThread* processThread);

}  // namespace kavrel
