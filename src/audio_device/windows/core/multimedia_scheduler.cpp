#include "audio_device/windows/core/multimedia_scheduler.h"

#include "audio_device/windows/core/com.h"

namespace kavrel {
namespace {

constexpr char kConstructor[] = "AudioDeviceWindowsCore::AudioDeviceWindowsCore()";
constexpr char kDestructor[] = "AudioDeviceWindowsCore::~AudioDeviceWindowsCore()";

constexpr char kRevertEntry[] = "AvRevertMmThreadCharacteristics";
constexpr char kRegisterEntry[] = "AvSetMmThreadCharacteristicsA";
constexpr char kSetPriorityEntry[] = "AvSetMmThreadPriority";

}  // namespace

MultimediaScheduler::MultimediaScheduler(const Tracer& trace)
    : _trace(trace), _library(DynamicLibrary::FromSystemDirectory("Avrt.dll")) {
  if (!_library) return;
  _trace.DebugInfo("%s The Avrt DLL module is now loaded", kConstructor);
  // A missing entry stays null, which Available tells.
  static_cast<void>(_library.Find(kRevertEntry, _revert));
  static_cast<void>(_library.Find(kRegisterEntry, _register));
  static_cast<void>(_library.Find(kSetPriorityEntry, _setPriority));
  if (Available()) {
    for (const char* entry : {kRevertEntry, kRegisterEntry, kSetPriorityEntry}) {
      _trace.DebugInfo("%s %s() is OK", kConstructor, entry);
    }
  }
}

MultimediaScheduler::~MultimediaScheduler() {
  if (!_library) return;
  if (_library.Close()) {
    _trace.DebugInfo("%s the Avrt DLL module is now unloaded", kDestructor);
  } else {
    _trace.Warning("%s failed to free the loaded Avrt DLL module correctly", kDestructor);
  }
}

MultimediaScheduler::Registration::Registration(const MultimediaScheduler& scheduler,
                                                const char* name, const char* shortName)
    : _scheduler(scheduler) {
  if (!scheduler.Available()) return;
  const Tracer& trace = scheduler._trace;
  DWORD taskIndex = 0;
  _task = scheduler._register("Pro Audio", &taskIndex);
  if (_task == nullptr) {
    const DWORD error = GetLastError();
    trace.Warning("failed to enable MMCSS on %s thread (err=%d)", name, static_cast<int>(error));
    TraceComError(trace, static_cast<HRESULT>(error));
    return;
  }
  if (!scheduler._setPriority(_task, AVRT_PRIORITY_CRITICAL)) {
    trace.Warning("failed to boost %s-thread using MMCSS", shortName);
  }
  trace.DebugInfo("%s thread is now registered with MMCSS (taskIndex=%d)", name,
                  static_cast<int>(taskIndex));
}

MultimediaScheduler::Registration::~Registration() {
  if (_task != nullptr) {
    _scheduler._revert(_task);
  }
}

}  // namespace kavrel
