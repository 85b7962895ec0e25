// The instance behind the entry points of both echo controls, and the checks they all begin with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "audio_processing/utility/echo_errors.h"

namespace kavrel::apm {

template <typename State>
struct EchoInstance {
  int32_t Fail(int32_t error) {
    lastError = error;
    return -1;
  }

  std::optional<State> state;  ///< Absent until the first successful initialisation.
  int32_t lastError = 0;
};

/// Checks the instance, the pointers that the call requires and the initialisation, and then runs
/// `action` on the state. The action returns 0, or an error code that becomes the last error.
template <typename State, typename Action>
int32_t WithState(EchoInstance<State>* inst, std::initializer_list<const void*> required,
                  Action action) {
  if (inst == nullptr) return -1;
  if (std::ranges::find(required, nullptr) != required.end()) {
    return inst->Fail(kAecNullPointerError);
  }
  if (!inst->state) return inst->Fail(kAecUninitializedError);
  const int32_t error = action(*inst->state);
  return error == 0 ? 0 : inst->Fail(error);
}

}  // namespace kavrel::apm
