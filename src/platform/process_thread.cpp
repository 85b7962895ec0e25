#include "platform/process_thread.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/critical_section.h"
#include "platform/event.h"
#include "platform/list_wrapper.h"
#include "platform/thread.h"
#include "platform/trace.h"

namespace kavrel {
namespace {

constexpr int32_t kMaxWaitMs = 100;

constinit const Tracer trace{kTraceUtility};

size_t AddressOf(const Module* module) { return reinterpret_cast<uintptr_t>(module); }

class ProcessThreadImpl final : public ProcessThread {
 public:
  ProcessThreadImpl() {
    trace.Memory("%s created", "kavrel::ProcessThreadImpl::ProcessThreadImpl");
  }

  ~ProcessThreadImpl() override {
    static_cast<void>(Stop());  // Join waits for whatever is left.
    _thread->Join();
    trace.Memory("%s deleted", "kavrel::ProcessThreadImpl::~ProcessThreadImpl");
  }

  [[nodiscard]] int32_t Start() override {
    ScopedLock lock(*_controlLock);
    if (_running.exchange(true)) return -1;
    unsigned threadId = 0;
    _running = _thread->Start(threadId);
    return _running ? 0 : -1;
  }

  [[nodiscard]] int32_t Stop() override {
    ScopedLock lock(*_controlLock);
    if (!_running.exchange(false)) return 0;
    _thread->SetNotAlive();
    static_cast<void>(_wakeUp->Set());  // Only an event never made fails.
    return _thread->Stop() ? 0 : -1;
  }

  [[nodiscard]] int32_t RegisterModule(Module* module) override {
    trace.ModuleCall("RegisterModule(module:0x%zx)", AddressOf(module));
    ScopedLock lock(*_lock);
    if (!module || Find(module)) return -1;
    _modules.PushFront(module);
    trace.DebugInfo("number of registered modules has increased to %u", _modules.Size());
    // The new module may be due before the present wait ends.
    static_cast<void>(_wakeUp->Set());  // Only an event never made fails.
    return 0;
  }

  [[nodiscard]] int32_t DeRegisterModule(const Module* module) override {
    trace.ModuleCall("DeRegisterModule(module:0x%zx)", AddressOf(module));
    ScopedLock lock(*_lock);
    if (_modules.Erase(Find(module)) != 0) return -1;
    trace.DebugInfo("number of registered modules has decreased to %u", _modules.Size());
    return 0;
  }

 private:
  const ListItem<Module*>* Find(const Module* module) const {
    for (const auto& item : _modules) {
      if (item.GetItem() == module) return &item;
    }
    return nullptr;
  }

  int32_t TimeUntilFirstModule() const {
    ScopedLock lock(*_lock);
    int32_t waitMs = kMaxWaitMs;
    for (const auto& item : _modules) {
      waitMs = std::min(waitMs, item.GetItem()->TimeUntilNextProcess());
    }
    return waitMs;
  }

  bool Process() {
    if (const int32_t waitMs = TimeUntilFirstModule(); waitMs > 0) {
      if (_wakeUp->Wait(waitMs) == kEventError) return true;
      if (!_running) return false;
    }
    ScopedLock lock(*_lock);
    for (const auto& item : _modules) {
      // Modules trace their own failures.
      if (item.GetItem()->TimeUntilNextProcess() < 1) static_cast<void>(item.GetItem()->Process());
    }
    return true;
  }

  // Start and Stop have their own lock, so that a stuck module makes Stop time out, not hang.
  const std::unique_ptr<CriticalSection> _controlLock = CriticalSection::Create();
  std::atomic<bool> _running = false;

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  ListWrapper<Module*> _modules;

  const std::unique_ptr<EventWrapper> _wakeUp = EventWrapper::Create();
  const std::unique_ptr<ThreadWrapper> _thread =
      ThreadWrapper::Create<&ProcessThreadImpl::Process>(this, kPriorityNormal, "ProcessThread");
};

}  // namespace

ProcessThread* CreateProcessThread() {
  trace.ModuleCall("CreateProcessThread()");
  return new ProcessThreadImpl;
}

void DestroyProcessThread(ProcessThread* processThread) {
  trace.ModuleCall("DestroyProcessThread()");
  delete processThread;
}

}  // namespace kavrel
