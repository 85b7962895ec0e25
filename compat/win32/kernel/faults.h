// Failure on request (see FailingCalls).
#pragma once

#include <windows.h>

#include <string_view>

namespace win32 {

/// Every call that can fail begins with this. If it is true, the last error has been set.
bool MustFail(std::string_view call);

/// Sets the last error and returns `result`.
template <typename Result>
Result FailWith(DWORD error, Result result) {
  SetLastError(error);
  return result;
}

}  // namespace win32
