// One piece of work on a worker thread, with a signal on the creating thread when it is done.
#pragma once

#include <memory>

#include "base/messaging/thread.h"
#include "base/signals.h"
#include "platform/owned.h"

namespace kavrel::base {

/// Made with `new` on a thread that has a Thread (the main thread), and given up with Destroy at
/// any moment. It deletes itself when the owner, the worker and the work-done message have all let
/// go. That happens on the worker if the message can no longer be delivered.
class SignalThread : public SlotOwner, protected MessageTarget {
 public:
  /// False if the work is running, if there is no main thread, or if the worker cannot be started.
  [[nodiscard]] bool Start();

  /// The owner's last call. Running work is asked to stop and its signal is not emitted; with
  /// `wait` it has ended when the call returns.
  void Destroy(bool wait);

  Signal<SignalThread*> workDoneSignal;

 protected:
  SignalThread();
  ~SignalThread() override = default;

  /// On the thread that calls Start.
  virtual void OnWorkStart() {}
  /// On the worker. Long work watches Worker().IsQuitting().
  virtual void DoWork() = 0;
  /// On the thread that calls Destroy, if the work is running.
  virtual void OnWorkStop() {}
  /// On the main thread, before the signal.
  virtual void OnWorkDone() {}

  Thread& Worker() { return _worker; }
  void HandleMessage(PostedMessage* message) override;

 private:
  enum class State { kIdle, kRunning, kStopping };
  using Reference = std::shared_ptr<SignalThread>;

  class WorkerThread final : public Thread {
   public:
    explicit WorkerThread(SignalThread& owner) : _owner(owner) {}
    ~WorkerThread() override { Stop(); }
    void Run() override { _owner.Work(); }

   private:
    SignalThread& _owner;
  };

  /// False, with no change, from any other state.
  [[nodiscard]] bool ChangeState(State from, State to);
  void Work();

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  State _state = State::kIdle;
  Reference _ownerReference;

  const std::weak_ptr<SignalThread> _self = _ownerReference;
  Reference _workerReference;  ///< Left by Start for the worker to pick up.
  /// Not the queue's destroyed signal, from which the worker could not safely disconnect.
  std::shared_ptr<QueueLink> _main;
  WorkerThread _worker{*this};
};

inline void AbandonWork(SignalThread* work) { work->Destroy(false); }

/// Holds the owner's reference and gives it up without waiting.
template <typename Work>
using OwnedWork = Owned<Work, &AbandonWork>;

}  // namespace kavrel::base
