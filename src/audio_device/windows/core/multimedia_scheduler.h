// The multimedia class scheduler, which shields audio threads from other load. It is looked up at
// run time, since systems before Windows Vista do not have it.
#pragma once

#include <windows.h>

#include <avrt.h>

#include "platform/system_handle.h"
#include "platform/trace.h"

namespace kavrel {

class MultimediaScheduler {
 public:
  /// Registers the calling thread as "Pro Audio" for as long as it lives. Does nothing on a system
  /// without the scheduler.
  class Registration {
   public:
    /// The trace lines call the thread "<name> thread" and "<shortName>-thread".
    Registration(const MultimediaScheduler& scheduler, const char* name, const char* shortName);
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration();

   private:
    const MultimediaScheduler& _scheduler;
    HANDLE _task = nullptr;
  };

  explicit MultimediaScheduler(const Tracer& trace);
  ~MultimediaScheduler();

 private:
  bool Available() const {
    return _revert != nullptr && _register != nullptr && _setPriority != nullptr;
  }

  const Tracer& _trace;
  DynamicLibrary _library;
  BOOL(WINAPI* _revert)(HANDLE) = nullptr;
  HANDLE(WINAPI* _register)(const char*, DWORD*) = nullptr;
  BOOL(WINAPI* _setPriority)(HANDLE, AVRT_PRIORITY) = nullptr;
};

}  // namespace kavrel
