/*
 * Runs a callback in a loop on a Win32 thread and lets its owner start, stop, wait for or
 * terminate that thread. Start hands the new thread a pointer to the shared body and waits on an
 * event until the thread holds its own reference. Stopping clears the alive flag, which the loop
 * reads after a call of the callback, and then waits on the thread handle. The lock guards the
 * handle and the thread id, and is let go during that wait. SetThreadName is used by the new
 * thread on itself, before it signals the event.
 */
#include <windows.h>

#include <atomic>
#include <iterator>
#include <optional>
#include <span>
#include <string>

#include "platform/event.h"
#include "platform/system_handle.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/trace.h"
#include "platform/windows/critical_section_windows.h"

namespace kavrel {
namespace {

constexpr SIZE_T kStackBytes = 0x100000;
constexpr DWORD kStopWaitMs = 2000;
constexpr size_t kMaxNameLength = 63;
constexpr DWORD kThreadNameException = 0x406D1388;

std::optional<int> SystemPriority(ThreadPriority priority) {
  switch (priority) {
    case kPriorityBelowNormal: return THREAD_PRIORITY_BELOW_NORMAL;
    case kPriorityNormal: return THREAD_PRIORITY_NORMAL;
    case kPriorityAboveNormal: return THREAD_PRIORITY_ABOVE_NORMAL;
    case kPriorityHighest: return THREAD_PRIORITY_HIGHEST;
    case kPriorityTimeCritical: return THREAD_PRIORITY_TIME_CRITICAL;
  }
  return std::nullopt;
}

LONG WINAPI DismissNameException(EXCEPTION_POINTERS* exception) {
  return exception->ExceptionRecord->ExceptionCode == kThreadNameException
             ? EXCEPTION_CONTINUE_EXECUTION
             : EXCEPTION_CONTINUE_SEARCH;
}

/// All that the thread touches. It shares ownership, so the wrapper may go first.
class ThreadBody {
 public:
  ThreadBody(ThreadRunCallback function, void* object, const char* name)
      : _function(function), _object(object) {
    if (name) _name = TextIn({name, kMaxNameLength});
  }

  /// `body` points to Start's own reference, which lasts until `started` is set.
  static DWORD WINAPI Entry(void* body) {
    const auto shared = *static_cast<const std::shared_ptr<ThreadBody>*>(body);
    shared->Run();
    return 0;
  }

  // Atomic because SetNotAlive and the destructor write it without the lock while the thread reads
  // it.
  std::atomic<bool> alive = false;
  const std::unique_ptr<EventWrapper> started = EventWrapper::Create();

 private:
  void Run() {
    if (_name) SetThreadName(kCallingThread, _name->c_str());
    static_cast<void>(started->Set());  // Only an event never made fails.

    const Tracer trace{kTraceUtility, static_cast<int32_t>(CurrentThreadId())};
    if (_name) {
      trace.StateInfo("Thread with name:%s started ", _name->c_str());
    } else {
      trace.StateInfo("Thread without name started");
    }
    // The flag is tested after the callback, so a started thread calls it at least once, and a
    // stop takes effect only when the running call returns. A null callback ends the loop at once.
    while (_function && _function(_object) && alive) {
    }
    if (_name) {
      trace.StateInfo("Thread with name:%s stopped", _name->c_str());
    } else {
      trace.StateInfo("Thread without name stopped");
    }
  }

  const ThreadRunCallback _function;
  void* const _object;
  std::optional<std::string> _name;
};

class ThreadWindows final : public ThreadWrapper {
 public:
  ThreadWindows(ThreadRunCallback function, void* object, ThreadPriority priority, const char* name)
      : _body(std::make_shared<ThreadBody>(function, object, name)), _priority(priority) {}

  ~ThreadWindows() override { _body->alive = false; }

  void SetNotAlive() override { _body->alive = false; }

  [[nodiscard]] bool Start(unsigned& threadId) override {
    ScopedLock lock(_lock);
    // A thread that has ended leaves its handle signalled, so a wait of 0 ms tells whether a new
    // one may take its place. The test comes before alive is set, or a failed Start would revive a
    // thread that was told to stop.
    if (_handle && WaitForSingleObject(_handle->get(), 0) != WAIT_OBJECT_0) return false;
    // Without a working event there would be no handshake.
    if (!_body->started->Reset()) return false;

    _body->alive = true;
    SystemHandle handle(CreateThread(nullptr, kStackBytes, ThreadBody::Entry, &_body, 0, &_id));
    if (!handle) return false;
    threadId = _id;
    // The thread sets the event before its first callback, so a callback that needs the lock
    // cannot block this wait.
    _body->started->Wait(kWaitForever);
    if (const auto priority = SystemPriority(_priority)) SetThreadPriority(handle.get(), *priority);
    _handle = std::make_shared<SystemHandle>(std::move(handle));
    return true;
  }

  [[nodiscard]] bool SetAffinity(const int* processorNumbers,
                                 unsigned amountOfProcessors) override {
    DWORD_PTR mask = 0;
    for (const int processor : std::span(processorNumbers, amountOfProcessors)) {
      // Processors 0 and 2 give a mask of 5; a repeated number changes nothing.
      mask |= DWORD_PTR{1} << (processor & 31);
    }
    ScopedLock lock(_lock);
    return _handle && SetThreadAffinityMask(_handle->get(), mask) != 0;
  }

  [[nodiscard]] bool Stop() override { return StopWithin(kStopWaitMs); }

  void Join() override { StopWithin(INFINITE); }

  [[nodiscard]] bool Shutdown() override {
    ScopedLock lock(_lock);
    _body->alive = false;
    const auto handle = std::move(_handle);
    return !handle || TerminateThread(handle->get(), 0) != FALSE;
  }

 private:
  bool StopWithin(DWORD timeoutMs) {
    ScopedLock lock(_lock);
    _body->alive = false;
    const auto handle = _handle;
    if (!handle) return true;
    // A thread that waits on itself would never finish, so here only the flag is cleared, and the
    // loop ends after the callback returns.
    if (_id == GetCurrentThreadId()) return false;
    {
      const ScopedUnlock unlocked(_lock);
      if (WaitForSingleObject(handle->get(), timeoutMs) != WAIT_OBJECT_0) return false;
    }
    // While the lock was free, another Stop may have dropped the handle or a Start may have stored
    // a new one, which must stay.
    if (_handle == handle) _handle.reset();
    return true;
  }

  std::shared_ptr<ThreadBody> _body;
  const ThreadPriority _priority;

  CriticalSectionWindows _lock;
  std::shared_ptr<SystemHandle> _handle;  // Shared with those who wait on it outside the lock.
  DWORD _id = 0;
};

}  // namespace

std::unique_ptr<ThreadWrapper> ThreadWrapper::Create(ThreadRunCallback func, void* obj,
                                                     ThreadPriority priority,
                                                     const char* threadName) {
  return std::make_unique<ThreadWindows>(func, obj, priority, threadName);
}

void SetThreadName(uint32_t threadId, const char* name) {
  // A debugger sees the exception first. Without one, our handler lets the thread go on.
  const Owned<void, &RemoveVectoredExceptionHandler> handler(
      AddVectoredExceptionHandler(1, DismissNameException));
  // With neither handler nor debugger the exception could go unhandled and end the process, so the
  // thread stays unnamed instead.
  if (!handler) return;

  constexpr ULONG_PTR kNameRecord = 0x1000;
  const ULONG_PTR record[] = {kNameRecord, reinterpret_cast<ULONG_PTR>(name), threadId, 0};
  RaiseException(kThreadNameException, 0, std::size(record), record);
}

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

void SleepMs(uint32_t ms) { Sleep(ms); }

}  // namespace kavrel
