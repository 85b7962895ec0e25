// State that outlives every static object and every thread, as the system's own does.
#pragma once

namespace win32 {

/// The one `T` of the process, made on first use and never destroyed.
template <typename T>
T& ProcessWide() {
  static T* const instance = new T;
  return *instance;
}

}  // namespace win32
