// Ownership of kernel handles and loaded libraries, usable without the Windows headers.
#pragma once

#include <memory>
#include <string>

#include "platform/owned.h"

namespace kavrel {

void CloseSystemHandle(void* handle);

/// A HANDLE whose "none" value is null.
using SystemHandle = Owned<void, &CloseSystemHandle>;

/// A library that stays loaded for the life of this object. It is never searched for: the working
/// directory and the PATH are not ours to trust.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;

  static DynamicLibrary FromSystemDirectory(const char* name);
  static DynamicLibrary FromProgramDirectory(const char* name);

  explicit operator bool() const { return _module != nullptr; }

  /// Looks an export up. False, with `function` null, if it or the library is missing.
  template <typename Function>
  [[nodiscard]] bool Find(const char* name, Function*& function) const {
    function = reinterpret_cast<Function*>(Address(name));
    return function != nullptr;
  }

  /// Unloads the library now. False if the system refuses or none is loaded.
  [[nodiscard]] bool Close();

  /// Leaves the library loaded until the process ends.
  void KeepLoaded() { static_cast<void>(_module.release()); }

 private:
  using AnyFunction = void();

  explicit DynamicLibrary(const std::wstring& path);
  static void Unload(void* module);
  AnyFunction* Address(const char* name) const;

  Owned<void, &Unload> _module;
};

}  // namespace kavrel
