#include "kernel/threads.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <list>
#include <thread>
#include <utility>

#include "kernel/faults.h"
#include "kernel/objects.h"
#include "kernel/process_wide.h"
#include "win32_control.h"

namespace win32 {
namespace {

constexpr DWORD kThreadNameException = 0x406D1388;
constexpr size_t kMaxLinuxThreadName = 15;

DWORD NewThreadId() {
  static std::atomic<DWORD> last = 1000;
  return last += 4;
}

/// Signalled when its routine has ended.
struct Thread : Event {
  Thread(LPTHREAD_START_ROUTINE threadRoutine, void* threadArgument)
      : Event(true, false), routine(threadRoutine), argument(threadArgument) {}

  const LPTHREAD_START_ROUTINE routine;
  void* const argument;
  const DWORD id = NewThreadId();
  pthread_t native = {};
  ThreadSettings settings;
  std::atomic<bool> resting = false;
  std::atomic<bool> suspended = false;
};

/// The mutex also guards each thread's `native` and `settings`.
struct RunningThreads {
  std::mutex mutex;
  std::map<DWORD, std::shared_ptr<Thread>> byId;
};

/// Signalled when the thread that holds it ends, whoever started that thread.
struct EndOfThread {
  ~EndOfThread() { event->Set(); }
  const std::shared_ptr<Event> event = std::make_shared<Event>(true, false);
};

struct ExceptionHandlers {
  std::mutex mutex;
  std::list<LONG (*)(EXCEPTION_POINTERS*)> list;
};

thread_local DWORD currentThreadId = 0;
thread_local std::atomic<bool>* restingFlag = nullptr;

void OnThreadEnd(void*) {
  auto& running = ProcessWide<RunningThreads>();
  std::unique_lock lock(running.mutex);
  const auto entry = running.byId.extract(currentThreadId);
  lock.unlock();
  *restingFlag = true;
  std::exchange(restingFlag, nullptr)->notify_all();
  entry.mapped()->Set();
}

void* ThreadMain(void* object) {
  auto& thread = *static_cast<Thread*>(object);
  currentThreadId = thread.id;
  restingFlag = &thread.resting;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  thread.suspended.wait(true);
  pthread_cleanup_push(OnThreadEnd, nullptr);
  thread.routine(thread.argument);
  pthread_cleanup_pop(true);
  return nullptr;
}

/// Applies `change` to the thread unless it has ended. False if `handle` names no thread.
template <typename Change>
bool ChangeThread(HANDLE handle, Change change) {
  const auto thread = FindObject<Thread>(handle);
  if (!thread) return false;
  auto& running = ProcessWide<RunningThreads>();
  const std::lock_guard lock(running.mutex);
  if (running.byId.contains(thread->id)) change(*thread);
  return true;
}

/// What a debugger does with the naming exception.
void NameCallingThread(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, kMaxLinuxThreadName).c_str());
  auto& running = ProcessWide<RunningThreads>();
  const std::lock_guard lock(running.mutex);
  if (const auto entry = running.byId.find(currentThreadId); entry != running.byId.end()) {
    entry->second->settings.name = name;
  }
}

}  // namespace

std::atomic<bool>* RestingFlag() { return restingFlag; }

void WaitUntilThreadsRest(std::string_view text) {
  const auto findBusy = [&]() -> std::shared_ptr<Thread> {
    auto& running = ProcessWide<RunningThreads>();
    const std::lock_guard lock(running.mutex);
    for (const auto& [id, thread] : running.byId) {
      if (!thread->resting && thread->settings.name.find(text) != std::string::npos) return thread;
    }
    return nullptr;
  };
  while (const auto thread = findBusy()) thread->resting.wait(false);
}

int RunningThreadCount() {
  auto& running = ProcessWide<RunningThreads>();
  const std::lock_guard lock(running.mutex);
  return static_cast<int>(running.byId.size());
}

ThreadSettings SettingsOfThread(uint32_t threadId) {
  auto& running = ProcessWide<RunningThreads>();
  const std::lock_guard lock(running.mutex);
  return running.byId.at(threadId)->settings;
}

}  // namespace win32

using namespace win32;

HANDLE CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE routine, void* argument, DWORD flags,
                    DWORD* threadId) {
  if (MustFail("CreateThread")) return nullptr;
  const auto thread = std::make_shared<Thread>(routine, argument);
  thread->suspended = (flags & CREATE_SUSPENDED) != 0;
  {
    auto& running = ProcessWide<RunningThreads>();
    const std::lock_guard lock(running.mutex);
    if (pthread_create(&thread->native, nullptr, ThreadMain, thread.get()) != 0) {
      return FailWith(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    }
    pthread_detach(thread->native);
    running.byId.emplace(thread->id, thread);
  }
  if (threadId) *threadId = thread->id;
  return OpenHandle(thread);
}

DWORD ResumeThread(HANDLE thread) {
  const auto object = FindObject<Thread>(thread);
  if (!object) return ~DWORD{0};
  const bool wasSuspended = object->suspended.exchange(false);
  object->suspended.notify_one();
  return wasSuspended ? 1 : 0;
}

HANDLE OpenThread(DWORD access, BOOL, DWORD threadId) {
  if (MustFail("OpenThread")) return nullptr;
  if (access != SYNCHRONIZE || threadId != GetCurrentThreadId()) {
    return FailWith(ERROR_INVALID_PARAMETER, nullptr);
  }
  thread_local const EndOfThread end;
  return OpenHandle(end.event);
}

DWORD GetCurrentThreadId() {
  if (currentThreadId == 0) currentThreadId = NewThreadId();
  return currentThreadId;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  return ChangeThread(thread, [&](Thread& t) { t.settings.priority = priority; });
}

DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask) {
  if (mask == 0) return FailWith(ERROR_INVALID_PARAMETER, 0);
  return ChangeThread(thread, [&](Thread& t) { t.settings.affinityMask = mask; });
}

// The thread ends when it next sleeps, which is the nearest that Linux allows.
BOOL TerminateThread(HANDLE thread, DWORD) {
  return ChangeThread(thread, [](Thread& t) { pthread_cancel(t.native); });
}

void Sleep(DWORD ms) {
  if (ms == 0) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));

  // The one place where TerminateThread takes effect.
  int state = 0;
  pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &state);
  pthread_testcancel();
  pthread_setcancelstate(state, nullptr);
}

void* AddVectoredExceptionHandler(ULONG, LONG (*handler)(EXCEPTION_POINTERS*)) {
  auto& handlers = ProcessWide<ExceptionHandlers>();
  const std::lock_guard lock(handlers.mutex);
  return &handlers.list.emplace_front(handler);
}

ULONG RemoveVectoredExceptionHandler(void* registration) {
  auto& handlers = ProcessWide<ExceptionHandlers>();
  const std::lock_guard lock(handlers.mutex);
  return handlers.list.remove_if([&](const auto& entry) { return &entry == registration; });
}

void RaiseException(DWORD code, DWORD, DWORD, const ULONG_PTR* arguments) {
  if (code == kThreadNameException) NameCallingThread(reinterpret_cast<const char*>(arguments[1]));

  EXCEPTION_RECORD record = {code};
  EXCEPTION_POINTERS pointers = {&record};
  auto& handlers = ProcessWide<ExceptionHandlers>();
  const std::lock_guard lock(handlers.mutex);
  for (const auto handler : handlers.list) {
    if (handler(&pointers) == EXCEPTION_CONTINUE_EXECUTION) return;
  }
  std::abort();
}
