#include "base/messaging/thread_registry.h"

#include <windows.h>

#include "base/messaging/thread.h"

namespace kavrel::base {

const std::shared_ptr<ThreadRegistry>& ThreadRegistry::Instance() {
  static const std::shared_ptr<ThreadRegistry> registry(new ThreadRegistry);
  return registry;
}

ThreadRegistry::ThreadRegistry() : _slot(TlsAlloc()) {}

ThreadRegistry::~ThreadRegistry() { TlsFree(_slot); }

Thread* ThreadRegistry::CurrentThread() { return Instance()->Current(); }

Thread* ThreadRegistry::WrapCurrentThread() {
  if (Thread* const current = CurrentThread()) return current;
  auto* const thread = new Thread;  // The thread-local slot owns it.
  thread->AdoptCallingThread();
  return thread;
}

void ThreadRegistry::UnwrapCurrentThread() {
  if (Thread* const thread = CurrentThread(); thread && !thread->IsOwned()) delete thread;
}

size_t ThreadRegistry::ThreadCount() {
  const ThreadRegistry& registry = *Instance();
  ScopedLock lock(*registry._lock);
  return registry._threads.size();
}

void ThreadRegistry::Add(Thread* thread) {
  ScopedLock lock(*_lock);
  _threads.insert(thread);
}

void ThreadRegistry::Remove(Thread* thread) {
  if (Current() == thread) SetCurrent(nullptr);
  ScopedLock lock(*_lock);
  _threads.erase(thread);
}

Thread* ThreadRegistry::Current() const { return static_cast<Thread*>(TlsGetValue(_slot)); }

void ThreadRegistry::SetCurrent(Thread* thread) { TlsSetValue(_slot, thread); }

}  // namespace kavrel::base
