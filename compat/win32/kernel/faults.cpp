#include "kernel/faults.h"

#include <atomic>
#include <mutex>

#include "kernel/process_wide.h"
#include "win32_control.h"

namespace win32 {
namespace {

struct FaultPlan {
  std::atomic<bool> armed = false;
  std::mutex mutex;
  std::string call;
  int toSpare = 0;
  int toFail = 0;
  std::string failed;
};

thread_local DWORD lastError = NO_ERROR;

}  // namespace

bool MustFail(std::string_view call) {
  auto& plan = ProcessWide<FaultPlan>();
  if (!plan.armed.load(std::memory_order_relaxed)) return false;

  const std::lock_guard lock(plan.mutex);
  if (plan.toFail == 0 || (!plan.call.empty() && plan.call != call)) return false;
  if (plan.toSpare > 0) {
    --plan.toSpare;
    return false;
  }
  if (plan.toFail != FailingCalls::kForever) --plan.toFail;
  plan.failed = call;
  return FailWith(ERROR_NOT_ENOUGH_MEMORY, true);
}

FailingCalls::FailingCalls(std::string_view call, int nth, int times) {
  auto& plan = ProcessWide<FaultPlan>();
  const std::lock_guard lock(plan.mutex);
  plan.call = call;
  plan.toSpare = nth - 1;
  plan.toFail = times;
  plan.failed.clear();
  plan.armed = true;
}

FailingCalls::~FailingCalls() { ProcessWide<FaultPlan>().armed = false; }

std::string FailingCalls::Failed() const {
  auto& plan = ProcessWide<FaultPlan>();
  const std::lock_guard lock(plan.mutex);
  return plan.failed;
}

}  // namespace win32

DWORD GetLastError() { return win32::lastError; }

void SetLastError(DWORD error) { win32::lastError = error; }
