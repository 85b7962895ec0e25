#include <windows.h>

#include <mmsystem.h>

#include <atomic>

#include "platform/event.h"
#include "platform/system_handle.h"

namespace kavrel {
namespace {

class EventWindows final : public EventWrapper {
 public:
  ~EventWindows() override { ReplaceTimer(kNoTimer); }

  [[nodiscard]] bool Set() override { return SetEvent(_event.get()) != FALSE; }
  [[nodiscard]] bool Reset() override { return ResetEvent(_event.get()) != FALSE; }

  EventWaitResult Wait(uint32_t maxTimeMs) override {
    switch (WaitForSingleObject(_event.get(), maxTimeMs)) {
      case WAIT_OBJECT_0: return kEventSignaled;
      case WAIT_TIMEOUT: return kEventTimeout;
      default: return kEventError;
    }
  }

  [[nodiscard]] bool StartTimer(bool periodic, uint32_t timeMs) override {
    StopTimer();
    // The event is set, not pulsed: a tick must wait for a thread that is busy.
    const UINT flags =
        (periodic ? TIME_PERIODIC : TIME_ONESHOT) | TIME_CALLBACK_EVENT_SET | TIME_KILL_SYNCHRONOUS;
    const UINT timer =
        timeSetEvent(timeMs, 0, reinterpret_cast<LPTIMECALLBACK>(_event.get()), 0, flags);
    ReplaceTimer(timer);
    return timer != kNoTimer;
  }

  bool StopTimer() override {
    ReplaceTimer(kNoTimer);
    return true;
  }

 private:
  static constexpr UINT kNoTimer = 0;

  void ReplaceTimer(UINT timer) {
    if (const UINT old = _timer.exchange(timer); old != kNoTimer) timeKillEvent(old);
  }

  const SystemHandle _event{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  std::atomic<UINT> _timer = kNoTimer;
};

}  // namespace

std::unique_ptr<EventWrapper> EventWrapper::Create() { return std::make_unique<EventWindows>(); }

}  // namespace kavrel
