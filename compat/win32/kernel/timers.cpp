#include "kernel/timers.h"

#include <timeapi.h>

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <thread>
#include <utility>

#include "kernel/faults.h"
#include "kernel/objects.h"
#include "kernel/process_wide.h"
#include "kernel/threads.h"
#include "win32_control.h"

namespace win32 {

/// Fires the timers in order of their times, one at a time and without holding its mutex.
class Scheduler {
 public:
  void Add(Timer* timer) {
    const std::lock_guard lock(_mutex);
    _timers.push_back(timer);
    if (!std::exchange(_hasThread, true)) std::thread([this] { RunInRealTime(); }).detach();
    _changed.notify_all();
  }

  void Remove(Timer* timer) {
    std::unique_lock lock(_mutex);
    std::erase(_timers, timer);
    _changed.notify_all();
    _fired.wait(lock, [&] { return _firing != timer; });
  }

  void Stop() {
    std::unique_lock lock(_mutex);
    StopClock();
    _fired.wait(lock, [&] { return !_firing; });
  }

  void Resume() {
    const std::lock_guard lock(_mutex);
    ResumeClock();
    _changed.notify_all();
  }

  void MoveBackTo(Duration elapsed) {
    std::unique_lock lock(_mutex);
    _fired.wait(lock, [&] { return !_firing; });
    const Duration shift = elapsed - Elapsed();
    for (Timer* timer : _timers) timer->_due += shift;
    MoveStoppedClockTo(elapsed);
  }

  void Advance(Duration step, std::string_view pacedThreads) {
    std::unique_lock lock(_mutex);
    const auto keepPace = [&] {
      if (pacedThreads.empty()) return;
      lock.unlock();
      WaitUntilThreadsRest(pacedThreads);
      lock.lock();
    };
    keepPace();
    const Duration end = Elapsed() + step;
    for (Timer* next = Earliest(); next && next->_due <= end; next = Earliest()) {
      MoveStoppedClockTo(std::max(next->_due, Elapsed()));
      Fire(*next, lock);
      keepPace();
    }
    // A paced thread may have moved the clock itself, to act out work that takes time.
    MoveStoppedClockTo(std::max(end, Elapsed()));
  }

 private:
  Timer* Earliest() const {
    const auto earliest = std::ranges::min_element(_timers, {}, &Timer::_due);
    return earliest == _timers.end() ? nullptr : *earliest;
  }

  void Fire(Timer& timer, std::unique_lock<std::mutex>& lock) {
    timer._due += timer._interval;
    if (!timer._periodic) std::erase(_timers, &timer);
    _firing = &timer;
    lock.unlock();
    timer._action();
    lock.lock();
    _firing = nullptr;
    _fired.notify_all();
  }

  void RunInRealTime() {
    std::unique_lock lock(_mutex);
    while (Timer* const next = Earliest()) {
      const Duration wait = next->_due - Elapsed();
      if (ClockIsStopped()) {
        _changed.wait(lock);
      } else if (wait > Duration::zero()) {
        _changed.wait_for(lock, wait);
      } else {
        Fire(*next, lock);
      }
    }
    _hasThread = false;
  }

  std::mutex _mutex;
  std::condition_variable _changed;
  std::condition_variable _fired;
  std::vector<Timer*> _timers;
  Timer* _firing = nullptr;
  bool _hasThread = false;
};

Timer::Timer(Duration interval, bool periodic, std::function<void()> action)
    : _interval(interval),
      _periodic(periodic),
      _action(std::move(action)),
      _due(Elapsed() + interval) {
  ProcessWide<Scheduler>().Add(this);
}

Timer::~Timer() { ProcessWide<Scheduler>().Remove(this); }

SteppedClock::SteppedClock() { ProcessWide<Scheduler>().Stop(); }

SteppedClock::SteppedClock(uint32_t tickMs) : SteppedClock() { SetTick(tickMs); }

SteppedClock::~SteppedClock() { ProcessWide<Scheduler>().Resume(); }

void SteppedClock::Advance(uint32_t ms, std::string_view pacedThreads) {
  ProcessWide<Scheduler>().Advance(std::chrono::milliseconds(ms), pacedThreads);
}

void SteppedClock::Restart(uint32_t tickMs) {
  ProcessWide<Scheduler>().MoveBackTo(Duration::zero());
  SetTick(tickMs);
}

namespace {

constexpr MMRESULT kNoSuchTimer = 97;

struct MultimediaTimer : KernelObject {
  void OnClose() override { timer.reset(); }
  std::optional<Timer> timer;
};

}  // namespace
}  // namespace win32

using namespace win32;

MMRESULT timeBeginPeriod(UINT) { return TIMERR_NOERROR; }

MMRESULT timeEndPeriod(UINT) { return TIMERR_NOERROR; }

MMRESULT timeSetEvent(UINT delayMs, UINT, LPTIMECALLBACK event, DWORD_PTR, UINT flags) {
  const auto target = FindObject<Event>(reinterpret_cast<HANDLE>(event));
  if (!target || delayMs == 0 || !(flags & TIME_CALLBACK_EVENT_SET)) return 0;
  if (MustFail("timeSetEvent")) return 0;

  const auto object = std::make_shared<MultimediaTimer>();
  object->timer.emplace(std::chrono::milliseconds(delayMs), (flags & TIME_PERIODIC) != 0,
                        [target] { target->Set(); });
  return static_cast<MMRESULT>(reinterpret_cast<uintptr_t>(OpenHandle(object)));
}

MMRESULT timeKillEvent(UINT timerId) {
  const auto handle = reinterpret_cast<HANDLE>(uintptr_t{timerId});
  return FindObject<MultimediaTimer>(handle) && CloseHandle(handle) ? TIMERR_NOERROR : kNoSuchTimer;
}
