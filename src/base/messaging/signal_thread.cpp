#include "base/messaging/signal_thread.h"

#include <utility>

#include "base/messaging/post_queue_registry.h"

namespace kavrel::base {
namespace {

constexpr uint32_t kWorkDoneMessageId = 0;

/// Keeps the object alive for as long as its message exists, delivered or not.
struct KeepAlive : MessagePayload {
  explicit KeepAlive(std::shared_ptr<SignalThread> object) : reference(std::move(object)) {}
  const std::shared_ptr<SignalThread> reference;
};

}  // namespace

SignalThread::SignalThread() : _ownerReference(this, [](SignalThread* self) { delete self; }) {
  if (const Thread* const main = ThreadRegistry::CurrentThread()) _main = main->Link();
  static_cast<void>(_worker.SetName("SignalThread", this));  // It fails only once started.
}

bool SignalThread::ChangeState(State from, State to) {
  ScopedLock lock(*_lock);
  if (_state != from) return false;
  _state = to;
  return true;
}

bool SignalThread::Start() {
  const Reference self = _self.lock();
  if (!_main || !_main->IsAlive() || !ChangeState(State::kIdle, State::kRunning)) return false;
  _worker.Resume();
  OnWorkStart();
  _workerReference = self;
  if (_worker.Start()) return true;
  _workerReference.reset();
  static_cast<void>(ChangeState(State::kRunning, State::kIdle));  // Destroy may have moved on.
  return false;
}

void SignalThread::Destroy(bool wait) {
  ScopedLock lock(*_lock);
  const Reference self = std::move(_ownerReference);
  const bool wasRunning = std::exchange(_state, State::kStopping) == State::kRunning;
  lock.Leave();
  if (!wasRunning) return;

  _worker.Quit();
  OnWorkStop();
  // Now, because signals belong to this thread and the destructor may run on the worker.
  workDoneSignal.DisconnectAll();
  DisconnectFromSignals();
  if (!wait) return;
  _worker.Stop();
  PostQueueRegistry::Instance().ClearTarget(this);
}

void SignalThread::Work() {
  const Reference self = std::move(_workerReference);
  DoWork();
  _main->Post(this, kWorkDoneMessageId, std::make_unique<KeepAlive>(self));
}

void SignalThread::HandleMessage(PostedMessage* message) {
  if (message->id != kWorkDoneMessageId) return;
  const Reference self = _self.lock();
  _worker.Stop();  // Posting was its last act, so this is brief.
  OnWorkDone();
  if (ChangeState(State::kRunning, State::kIdle)) workDoneSignal.Emit(this);
}

}  // namespace kavrel::base
