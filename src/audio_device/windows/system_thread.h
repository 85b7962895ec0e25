// Bare events and threads, for the device threads that must wait on several handles at once or
// hand an event to the system, which EventWrapper and ThreadWrapper do not offer.
#pragma once

#include <windows.h>

#include <functional>

#include "platform/system_handle.h"

namespace kavrel {

enum class EventReset : bool { kAutomatic, kManual };

/// Not signalled. Empty if the system has no event to give.
SystemHandle MakeEvent(EventReset reset);

/// Waits for either handle. If both are signalled the result is WAIT_OBJECT_0.
DWORD WaitForEither(const SystemHandle& first, const SystemHandle& second, DWORD timeoutMs);

class SystemThread {
 public:
  /// How long Join waits.
  static constexpr DWORD kJoinTimeoutMs = 2000;

  SystemThread() = default;
  /// Waits for the thread however long it takes, since its body uses its owner. The owner must
  /// have told it to end.
  ~SystemThread();

  /// False if the system refuses, or the previous thread has not been joined.
  [[nodiscard]] bool Start(std::function<void()> body, int priority);
  /// False if the thread is still busy. It is then kept, to be waited for again.
  [[nodiscard]] bool Join();

  bool Exists() const { return static_cast<bool>(_handle); }
  /// Signalled once the thread has ended.
  const SystemHandle& Handle() const { return _handle; }

 private:
  static DWORD WINAPI Run(void* self);

  std::function<void()> _body;
  SystemHandle _handle;
};

}  // namespace kavrel
