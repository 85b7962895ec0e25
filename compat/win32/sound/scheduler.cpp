// The multimedia class scheduler. It keeps count of its tasks and leaves scheduling alone.
#include <avrt.h>

#include "kernel/faults.h"
#include "kernel/libraries.h"
#include "kernel/objects.h"

namespace win32 {
namespace {

struct Task : KernelObject {};

HANDLE JoinTask(const char*, DWORD* taskIndex) {
  if (MustFail("AvSetMmThreadCharacteristicsA")) return nullptr;
  *taskIndex = 1;
  return OpenHandle(std::make_shared<Task>());
}

BOOL SetTaskPriority(HANDLE task, AVRT_PRIORITY) {
  return FindObject<Task>(task) && !MustFail("AvSetMmThreadPriority");
}

BOOL LeaveTask(HANDLE task) { return FindObject<Task>(task) && CloseHandle(task); }

}  // namespace

Exports AvrtExports() {
  return {Export("AvSetMmThreadCharacteristicsA", JoinTask),
          Export("AvSetMmThreadPriority", SetTaskPriority),
          Export("AvRevertMmThreadCharacteristics", LeaveTask)};
}

}  // namespace win32
