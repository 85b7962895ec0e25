// A time-critical thread that runs one step each time a periodic timer ticks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/event.h"
#include "platform/thread.h"
#include "platform/trace.h"

namespace kavrel {

class PacedThread {
 public:
  struct Description {
    const char* name;
    uint32_t periodMs;
    /// How trace lines speak of the thread: "<indent>failed to start the <role>audio thread".
    const char* indent = "";
    const char* role = "";
  };

  PacedThread(const Tracer& trace, const Description& description, std::function<void()> step);
  /// Waits for the thread however long it takes, since the step uses its owner.
  ~PacedThread();

  /// On failure nothing is left running.
  [[nodiscard]] bool Start();
  /// False if the thread is still busy after two seconds. It is then kept, to be waited for again.
  [[nodiscard]] bool Stop();
  /// Runs a step now, without waiting for the tick.
  void Wake() { static_cast<void>(_timer->Set()); }  // Only an event never made fails.
  /// For the step, when it finds that the ticks come late.
  void RestartTimer();

 private:
  bool WaitAndStep();
  [[nodiscard]] bool Join();

  const Tracer& _trace;
  const Description _description;
  const std::function<void()> _step;
  const std::unique_ptr<EventWrapper> _timer = EventWrapper::Create();
  std::unique_ptr<ThreadWrapper> _thread;
};

}  // namespace kavrel
