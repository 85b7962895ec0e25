#include "audio_device/paced_thread.h"

#include <utility>

namespace kavrel {
namespace {

// So that the thread notices a request to stop even if the timer has died.
constexpr uint32_t kMaxWaitMs = 1000;

}  // namespace

PacedThread::PacedThread(const Tracer& trace, const Description& description,
                         std::function<void()> step)
    : _trace(trace), _description(description), _step(std::move(step)) {}

PacedThread::~PacedThread() {
  if (!Join()) _thread->Join();
}

bool PacedThread::Start() {
  const char* const indent = _description.indent;
  const char* const role = _description.role;
  if (Join()) {
    _thread = ThreadWrapper::Create<&PacedThread::WaitAndStep>(this, kPriorityTimeCritical,
                                                               _description.name);
  }
  if (!_thread) {
    _trace.Critical("%sfailed to create the %saudio thread", indent, role);
    return false;
  }
  if (uint32_t threadId = 0; !_thread->Start(threadId)) {
    _trace.Critical("%sfailed to start the %saudio thread", indent, role);
    return false;
  }
  if (!_timer->StartTimer(/*periodic=*/true, _description.periodMs)) {
    _trace.Critical("%sfailed to start the %stimer event", indent, role);
    if (!Join()) {
      _trace.Warning("%sunable to stop the activated %sthread", indent, role);
    }
    return false;
  }
  return true;
}

bool PacedThread::Stop() {
  if (!Join()) {
    _trace.Warning("%sfailed to close down the %saudio thread", _description.indent,
                   _description.role);
    return false;
  }
  return true;
}

bool PacedThread::Join() {
  if (!_thread) return true;
  _thread->SetNotAlive();
  static_cast<void>(_timer->Set());  // Only an event never made fails.
  if (!_thread->Stop()) return false;
  _thread.reset();
  // Only now, because the thread may restart the timer up to its last step.
  _timer->StopTimer();
  return true;
}

void PacedThread::RestartTimer() {
  _timer->StopTimer();
  // A timer that will not start leaves the waits to time out.
  static_cast<void>(_timer->StartTimer(/*periodic=*/true, _description.periodMs));
}

bool PacedThread::WaitAndStep() {
  const auto result = _timer->Wait(kMaxWaitMs);
  if (result == kEventSignaled) {
    _step();
  } else if (result == kEventError) {
    _trace.Warning("EventWrapper::Wait() failed => restarting timer");
    RestartTimer();
  }
  return true;
}

}  // namespace kavrel
