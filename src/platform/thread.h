// A thread that calls one function again and again.
#pragma once

#include <cstdint>
#include <memory>

namespace kavrel {

enum ThreadPriority : int32_t {
  kPriorityBelowNormal = 1,
  kPriorityNormal = 2,
  kPriorityAboveNormal = 3,
  kPriorityHighest = 4,
  kPriorityTimeCritical = 5,
};

/// One pass of a thread's work. Returns true to be called again.
using ThreadRunCallback = bool (*)(void* obj);

/// Any thread may call any operation. Destroying the wrapper asks the thread to end but does not
/// wait for it: an owner whose run function uses the owner's members calls Join first.
class ThreadWrapper {
 public:
  /// The thread is not started. `threadName` may be null and is cut to 63 characters.
  static std::unique_ptr<ThreadWrapper> Create(ThreadRunCallback func, void* obj,
                                               ThreadPriority priority, const char* threadName);

  /// The same for a member function: `ThreadWrapper::Create<&Owner::RunOnce>(this, ...)`.
  template <auto Method, typename Owner>
  static std::unique_ptr<ThreadWrapper> Create(Owner* owner, ThreadPriority priority,
                                               const char* threadName) {
    return Create([](void* obj) { return (static_cast<Owner*>(obj)->*Method)(); }, owner, priority,
                  threadName);
  }

  virtual ~ThreadWrapper() = default;

  /// Lets the thread end once the run function returns. A function that blocks must also be woken.
  virtual void SetNotAlive() = 0;

  /// Returns once the thread runs; false if it is still running or the system refuses it.
  [[nodiscard]] virtual bool Start(unsigned& threadId) = 0;

  /// Confines the thread to the listed processors, each taken modulo 32.
  [[nodiscard]] virtual bool SetAffinity(const int* processorNumbers,
                                         unsigned amountOfProcessors) = 0;

  /// SetNotAlive, then waits up to 2000 ms. True if the thread has ended.
  [[nodiscard]] virtual bool Stop() = 0;

  /// Stop without the time limit. On the thread itself it cannot wait and is only SetNotAlive.
  virtual void Join() = 0;

  /// Ends the thread by force, wherever it is. Whatever it held stays held.
  [[nodiscard]] virtual bool Shutdown() = 0;
};

inline constexpr uint32_t kCallingThread = 0xFFFFFFFF;

/// Tells an attached debugger the name of a thread.
void SetThreadName(uint32_t threadId, const char* name);

/// The system's id of the calling thread.
uint32_t CurrentThreadId();

/// Suspends the calling thread.
void SleepMs(uint32_t ms);

}  // namespace kavrel
