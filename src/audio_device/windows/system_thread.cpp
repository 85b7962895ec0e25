#include "audio_device/windows/system_thread.h"

#include <array>
#include <utility>

namespace kavrel {

SystemHandle MakeEvent(EventReset reset) {
  return SystemHandle(CreateEventW(nullptr, reset == EventReset::kManual, FALSE, nullptr));
}

DWORD WaitForEither(const SystemHandle& first, const SystemHandle& second, DWORD timeoutMs) {
  const std::array handles = {first.get(), second.get()};
  return WaitForMultipleObjects(handles.size(), handles.data(), FALSE, timeoutMs);
}

SystemThread::~SystemThread() {
  while (!Join()) {
  }
}

bool SystemThread::Start(std::function<void()> body, int priority) {
  if (Exists()) return false;
  _body = std::move(body);
  _handle.reset(CreateThread(nullptr, 0, &Run, this, 0, nullptr));
  if (Exists()) {
    SetThreadPriority(_handle.get(), priority);
  }
  return Exists();
}

bool SystemThread::Join() {
  if (Exists() && WaitForSingleObject(_handle.get(), kJoinTimeoutMs) != WAIT_OBJECT_0) return false;
  _handle.reset();
  return true;
}

DWORD WINAPI SystemThread::Run(void* self) {
  static_cast<SystemThread*>(self)->_body();
  return 0;
}

}  // namespace kavrel
