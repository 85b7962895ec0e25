#include "base/messaging/thread.h"

#include <windows.h>

#include <cstdio>
#include <utility>

#include "base/messaging/pending_send.h"
#include "platform/system_handle.h"
#include "platform/thread.h"

namespace kavrel::base {
namespace {

constexpr size_t kMaxAddressChars = 15;

std::string NameWithAddress(std::string_view name, const void* object) {
  char address[32] = "";
  if (object) std::snprintf(address, sizeof(address), " 0x%p", object);
  return std::string(name).append(std::string_view(address).substr(0, kMaxAddressChars));
}

bool ApplyPriority(HANDLE thread, Thread::Priority priority) {
  switch (priority) {
    case Thread::Priority::kIdle: return SetThreadPriority(thread, THREAD_PRIORITY_IDLE) != FALSE;
    case Thread::Priority::kNormal:
      return SetThreadPriority(thread, THREAD_PRIORITY_NORMAL) != FALSE;
    case Thread::Priority::kAboveNormal:
      return SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL) != FALSE;
    case Thread::Priority::kHigh:
      return SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST) != FALSE;
  }
  return false;
}

}  // namespace

Thread::Thread(EventSocketServer* server)
    : PostQueue(server), _name(NameWithAddress("Thread", this)) {
  _registry->Add(this);
}

Thread::~Thread() {
  Stop();
  _registry->Remove(this);
}

bool Thread::SetName(std::string_view name, const void* object) {
  ScopedLock lock(*_stateLock);
  if (IsStarted()) return false;
  _name = NameWithAddress(name, object);
  return true;
}

std::string Thread::Name() const {
  ScopedLock lock(*_stateLock);
  return _name;
}

bool Thread::SetPriority(Priority priority) {
  ScopedLock lock(*_stateLock);
  if (IsStarted() && !ApplyPriority(_handle.get(), priority)) return false;
  _priority = priority;
  return true;
}

Thread::Priority Thread::CurrentPriority() const {
  ScopedLock lock(*_stateLock);
  return _priority;
}

bool Thread::IsStarted() const {
  ScopedLock lock(*_stateLock);
  return _handle || !_owned;
}

bool Thread::IsOwned() const {
  ScopedLock lock(*_stateLock);
  return _owned;
}

void Thread::AdoptCallingThread() {
  ScopedLock lock(*_stateLock);
  _handle = SystemHandle(OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId()));
  _owned = false;
  _registry->SetCurrent(this);
}

bool Thread::Start(ThreadBody* body) {
  struct Entry {
    static DWORD WINAPI Run(void* thread) {
      static_cast<Thread*>(thread)->Main();
      return 0;
    }
  };

  ScopedLock lock(*_stateLock);
  if (IsStarted()) return false;
  _body = body;
  const bool prioritised = _priority != Priority::kNormal;
  _handle = SystemHandle(
      CreateThread(nullptr, 0, &Entry::Run, this, prioritised ? CREATE_SUSPENDED : 0, nullptr));
  if (!_handle) return false;
  AcceptSends();
  if (prioritised) {
    ApplyPriority(_handle.get(), _priority);
    ResumeThread(_handle.get());
  }
  return true;
}

void Thread::Main() {
  const std::shared_ptr<ThreadRegistry> registry = _registry;
  registry->SetCurrent(this);
  // Name takes the lock, so nothing below runs before Start has finished.
  SetThreadName(kCallingThread, Name().c_str());
  if (_body) {
    _body->Run(this);
  } else {
    Run();
  }
  // A body may destroy its own Thread, which empties the slot.
  if (registry->Current()) RefuseSends();
}

void Thread::Stop() {
  Quit();
  if (IsOwned() && !IsCurrent()) Join();
}

void Thread::Join() {
  ScopedLock lock(*_stateLock);
  const std::shared_ptr<void> handle = _handle;
  if (handle) {
    ScopedUnlock unlock(*_stateLock);
    WaitForSingleObject(handle.get(), INFINITE);
  }
  if (_handle == handle) _handle.reset();  // Otherwise another caller has been here first.
}

bool Thread::Pump(int durationMs) {
  const Deadline deadline(durationMs);
  do {
    PostedMessage message;
    if (!Take(&message, deadline.RemainingMs())) return !IsQuitting();
    Dispatch(&message);
  } while (!deadline.Passed());
  return true;
}

void Thread::SendSync(MessageTarget* target, uint32_t id, MessagePayload* data) {
  if (IsQuitting()) return;
  PostedMessage message = {target, id, data};
  if (IsCurrent()) {
    Dispatch(&message);
    return;
  }

  const bool temporary = ThreadRegistry::CurrentThread() == nullptr;
  Thread& sender = *ThreadRegistry::WrapCurrentThread();
  const auto send = std::make_shared<PendingSend>(std::move(message), sender.SocketServer());
  // Once the send is queued, this object may be destroyed at any moment.
  if (QueueSend(send)) sender.WaitFor(*send);
  if (temporary) ThreadRegistry::UnwrapCurrentThread();
}

void Thread::WaitFor(const PendingSend& send) {
  for (ServeSends(); !send.IsDone(); ServeSends()) {
    static_cast<void>(SocketServer().Wait(kForever, false));  // A failed wait only looks again.
  }
  // These waits may have used up a wake that was meant for the loop, or the wait, around them.
  SocketServer().Wake();
}

}  // namespace kavrel::base
