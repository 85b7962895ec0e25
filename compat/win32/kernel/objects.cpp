#include "kernel/objects.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "kernel/faults.h"
#include "kernel/process_wide.h"
#include "kernel/threads.h"
#include "kernel/timers.h"
#include "win32_control.h"

namespace win32 {
namespace {

constexpr size_t kMaxWaitObjects = 64;
constexpr uintptr_t kHandleStep = 4;

struct HandleTable {
  std::shared_mutex mutex;
  std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> objects;
  uintptr_t lastValue = 0;
};

}  // namespace

HANDLE OpenHandle(std::shared_ptr<KernelObject> object) {
  auto& table = ProcessWide<HandleTable>();
  const std::lock_guard lock(table.mutex);
  const auto handle = reinterpret_cast<HANDLE>(table.lastValue += kHandleStep);
  table.objects.emplace(handle, std::move(object));
  return handle;
}

std::shared_ptr<KernelObject> FindAnyObject(HANDLE handle) {
  auto& table = ProcessWide<HandleTable>();
  const std::shared_lock lock(table.mutex);
  const auto entry = table.objects.find(handle);
  return entry == table.objects.end() ? nullptr : entry->second;
}

int OpenHandleCount() {
  auto& table = ProcessWide<HandleTable>();
  const std::shared_lock lock(table.mutex);
  return static_cast<int>(table.objects.size());
}

/// One wait in progress. The first result offered to it stands.
class Event::Waiter {
 public:
  bool Offer(DWORD result) {
    const std::lock_guard lock(_mutex);
    if (_result) return false;
    _result = result;
    // Here, and not when the thread gets to run, so that it is never taken for resting meanwhile.
    SetResting(false);
    _decided.notify_one();
    return true;
  }

  DWORD Wait(DWORD timeoutMs) {
    // On a stepped clock a started thread's timeout is a timer of that clock, so that it cannot run
    // out while the test is slow to take the next step. The thread that steps the clock, and
    // threads that the stand-in did not start, keep to real time.
    std::optional<Timer> steppedTimeout;
    if (_resting && timeoutMs != INFINITE && timeoutMs > 0 && ClockIsStopped()) {
      steppedTimeout.emplace(std::chrono::milliseconds(timeoutMs), false,
                             [this] { Offer(WAIT_TIMEOUT); });
    }
    std::unique_lock lock(_mutex);
    const auto isDecided = [&] { return _result.has_value(); };
    if (!_result && timeoutMs > 0) SetResting(true);
    if (timeoutMs == INFINITE || steppedTimeout) {
      _decided.wait(lock, isDecided);
    } else if (timeoutMs > 0) {
      _decided.wait_for(lock, std::chrono::milliseconds(timeoutMs), isDecided);
    }
    if (!_result) _result = WAIT_TIMEOUT;
    SetResting(false);
    return *_result;
  }

 private:
  void SetResting(bool resting) {
    if (_resting && _resting->exchange(resting) != resting && resting) _resting->notify_all();
  }

  std::atomic<bool>* const _resting = RestingFlag();
  std::mutex _mutex;
  std::condition_variable _decided;
  std::optional<DWORD> _result;
};

void Event::Release(const Registration& registration) {
  if (_signalled && registration.waiter->Offer(registration.index)) _signalled = _manualReset;
}

void Event::Set() {
  const std::lock_guard lock(_mutex);
  _signalled = true;
  for (const auto& registration : _registrations) Release(registration);
}

void Event::Reset() {
  const std::lock_guard lock(_mutex);
  _signalled = false;
}

DWORD Event::WaitForAny(std::span<const std::shared_ptr<Event>> events, DWORD timeoutMs) {
  Waiter waiter;
  for (DWORD index = 0; const auto& event : events) {
    const std::lock_guard lock(event->_mutex);
    event->_registrations.push_back({&waiter, index++});
    event->Release(event->_registrations.back());
  }
  const DWORD result = waiter.Wait(timeoutMs);
  for (const auto& event : events) {
    const std::lock_guard lock(event->_mutex);
    std::erase_if(event->_registrations, [&](const auto& r) { return r.waiter == &waiter; });
  }
  return result;
}

}  // namespace win32

using namespace win32;

BOOL CloseHandle(HANDLE handle) {
  auto& table = ProcessWide<HandleTable>();
  std::unique_lock lock(table.mutex);
  const auto entry = table.objects.extract(handle);
  lock.unlock();
  if (!entry) return FailWith(ERROR_INVALID_HANDLE, FALSE);
  entry.mapped()->OnClose();
  return TRUE;
}

HANDLE CreateEventW(void*, BOOL manualReset, BOOL signalled, LPCWSTR) {
  if (MustFail("CreateEventW")) return nullptr;
  return OpenHandle(std::make_shared<Event>(manualReset, signalled));
}

BOOL SetEvent(HANDLE event) {
  const auto object = FindObject<Event>(event);
  if (object) object->Set();
  return object != nullptr;
}

BOOL ResetEvent(HANDLE event) {
  const auto object = FindObject<Event>(event);
  if (object) object->Reset();
  return object != nullptr;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs) {
  const auto event = FindObject<Event>(handle);
  return event ? Event::WaitForAny({&event, 1}, timeoutMs) : WAIT_FAILED;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitForAll, DWORD timeoutMs) {
  if (waitForAll || count == 0 || count > kMaxWaitObjects) {
    return FailWith(ERROR_INVALID_PARAMETER, WAIT_FAILED);
  }
  std::array<std::shared_ptr<Event>, kMaxWaitObjects> events;
  for (DWORD i = 0; i < count; ++i) {
    events[i] = FindObject<Event>(handles[i]);
    if (!events[i]) return WAIT_FAILED;
  }
  return Event::WaitForAny({events.data(), count}, timeoutMs);
}
