#include "platform/system_handle.h"

#include <windows.h>

#include "platform/text.h"

namespace kavrel {

void CloseSystemHandle(void* handle) { CloseHandle(handle); }

DynamicLibrary DynamicLibrary::FromSystemDirectory(const char* name) {
  WCHAR directory[MAX_PATH];
  const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return DynamicLibrary(std::wstring(directory, length) + L'\\' + ToWide(name));
}

DynamicLibrary DynamicLibrary::FromProgramDirectory(const char* name) {
  WCHAR program[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  if (length >= MAX_PATH) return {};
  const size_t separator = std::wstring_view(program, length).rfind(L'\\');
  if (separator == std::wstring_view::npos) return {};
  return DynamicLibrary(std::wstring(program, separator + 1) + ToWide(name));
}

DynamicLibrary::DynamicLibrary(const std::wstring& path)
    : _module(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {}

bool DynamicLibrary::Close() {
  return _module && FreeLibrary(static_cast<HMODULE>(_module.release())) != FALSE;
}

void DynamicLibrary::Unload(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

DynamicLibrary::AnyFunction* DynamicLibrary::Address(const char* name) const {
  if (!_module) return nullptr;
  return reinterpret_cast<AnyFunction*>(GetProcAddress(static_cast<HMODULE>(_module.get()), name));
}

}  // namespace kavrel
