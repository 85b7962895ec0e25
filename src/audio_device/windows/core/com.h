// Holders for what COM hands out, and the trace lines for its errors.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <memory>
#include <utility>

#include "platform/trace.h"

namespace kavrel {

/// Owns one reference.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(ComPtr&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    T* const object = std::exchange(other._object, nullptr);
    Reset();
    _object = object;
    return *this;
  }
  ~ComPtr() { Reset(); }

  void Reset() {
    if (T* object = std::exchange(_object, nullptr)) {
      object->Release();
    }
  }
  /// For an out parameter: drops what is held and gives the place to write to.
  T** Receive() {
    Reset();
    return &_object;
  }
  void** ReceiveUntyped() { return reinterpret_cast<void**>(Receive()); }

  T* operator->() const { return _object; }
  T& operator*() const { return *_object; }
  explicit operator bool() const { return _object != nullptr; }

 private:
  T* _object = nullptr;
};

struct TaskMemoryDeleter {
  void operator()(void* memory) const { CoTaskMemFree(memory); }
};

/// A string or record that COM allocated for the caller.
template <typename T>
using TaskMemory = std::unique_ptr<T, TaskMemoryDeleter>;

/// Keeps the calling thread in the multithreaded apartment for as long as it lives. COM counts per
/// thread, so when another thread destroys this, the first stays in: leaving would close an
/// apartment that belongs to the application.
class ComApartment {
 public:
  ComApartment() : _result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (Entered() && GetCurrentThreadId() == _threadId) {
      CoUninitialize();
    }
  }

  /// False also on a thread that is in a single-threaded apartment, where COM works all the same.
  bool Entered() const { return SUCCEEDED(_result); }
  HRESULT Result() const { return _result; }

 private:
  const HRESULT _result;
  const DWORD _threadId = GetCurrentThreadId();
};

/// For "%x".
constexpr unsigned Code(HRESULT result) { return static_cast<unsigned>(result); }

/// "Error details: " and the system's text for the code.
void TraceErrorDetails(const Tracer& trace, HRESULT result);
void TraceComError(const Tracer& trace, HRESULT result);

/// Traces a failure and returns true for it.
inline bool ComFailed(const Tracer& trace, HRESULT result) {
  if (FAILED(result)) {
    TraceComError(trace, result);
  }
  return FAILED(result);
}

}  // namespace kavrel
