// Kernel objects and the handles that name them.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace win32 {

class KernelObject {
 public:
  virtual ~KernelObject() = default;

  /// Its handle has been closed. Calls in progress may keep the object alive for longer.
  virtual void OnClose() {}
};

/// Gives the object a handle, which counts as open until CloseHandle. Values are never reused.
HANDLE OpenHandle(std::shared_ptr<KernelObject> object);

std::shared_ptr<KernelObject> FindAnyObject(HANDLE handle);

/// Null, with the last error set, unless the handle is open and names a `T`.
template <typename T>
std::shared_ptr<T> FindObject(HANDLE handle) {
  auto object = std::dynamic_pointer_cast<T>(FindAnyObject(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

/// An object that can be waited for. As on Windows, Set releases the waiters of that moment even if
/// a Reset follows before they run.
class Event : public KernelObject {
 public:
  Event(bool manualReset, bool signalled) : _manualReset(manualReset), _signalled(signalled) {}

  void Set();
  void Reset();

  /// The index of the event that ended the wait, or WAIT_TIMEOUT.
  static DWORD WaitForAny(std::span<const std::shared_ptr<Event>> events, DWORD timeoutMs);

 private:
  class Waiter;
  struct Registration {
    Waiter* waiter;
    DWORD index;
  };

  void Release(const Registration& registration);

  const bool _manualReset;
  std::mutex _mutex;
  bool _signalled;
  std::vector<Registration> _registrations;
};

}  // namespace win32
