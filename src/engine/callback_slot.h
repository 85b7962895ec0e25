// The place where one object of the application is registered and called.
#pragma once

#include "engine/statistics.h"
#include "platform/callback_slot.h"

namespace kavrel::engine {

/// A module's callback slot with the API's rules for registering and deregistering, which report
/// through the engine's statistics.
template <typename Callback>
class CallbackSlot : public kavrel::CallbackSlot<Callback> {
 public:
  /// A second object is an error. `what` begins its message.
  int Register(Callback& callback, Statistics& statistics, const char* what) {
    if (!this->SetIfEmpty(callback)) {
      return statistics.Fail(ORV_INVALID_OPERATION, "%s already enabled", what);
    }
    return 0;
  }

  /// Having nothing to remove is only a warning.
  int DeRegister(Statistics& statistics, const char* what) {
    if (!this->Replace(nullptr)) {
      statistics.Warn(ORV_INVALID_OPERATION, "%s already disabled", what);
    }
    return 0;
  }
};

}  // namespace kavrel::engine
