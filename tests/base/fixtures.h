// Targets, payloads, work and socket watchers for the base library's tests.
#pragma once

#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/messaging/signal_thread.h"
#include "base/net/net_socket.h"
#include "support/wait.h"

namespace kavrel::base {

using test::WaitUntil;
using ::testing::ElementsAre;

// The IPv4 loopback address as a number, with its first octet in the highest byte.
inline constexpr uint32_t kLoopback = 0x7F000001;
// Bounds the waits in PumpUntil, and also serves as a delay that no test expects to run out.
inline constexpr int kPatienceMs = 20000;

// Gives the calling thread's own object, not one fixed thread. The caller must already be wrapped,
// as the pointer is not checked.
inline Thread& MainThread() { return *ThreadRegistry::CurrentThread(); }

/// Runs the calling thread's loop until the condition holds.
[[nodiscard]] inline bool PumpUntil(const std::function<bool()>& condition) {
  // The condition is tested before the first pump, so one that already holds handles no messages.
  // It is also tested before the deadline.
  for (const Deadline deadline(kPatienceMs); !condition(); MainThread().Pump(5)) {
    if (deadline.Reached()) return false;
  }
  return true;
}

/// The ids of the messages that are due.
inline std::vector<uint32_t> Drain(PostQueue& queue) {
  std::vector<uint32_t> ids;
  // A wait of 0 makes Take fail as soon as nothing is due. Messages are taken but not handled, and
  // their payloads end with the message object.
  for (PostedMessage message; queue.Take(&message, 0);) ids.push_back(message.id);
  return ids;
}

struct Target : MessageTarget {
  Target() = default;
  explicit Target(std::function<void()> onMessage) : action(std::move(onMessage)) {}

  void HandleMessage(PostedMessage*) override {
    if (action) action();
    // Counted after the action, so a test that sees the new count knows that the action has
    // returned.
    ++handled;
  }

  std::function<void()> action;
  std::atomic<int> handled = 0;
};

struct Body : ThreadBody {
  explicit Body(std::function<void()> run) : action(std::move(run)) {}
  void Run(Thread*) override { action(); }
  std::function<void()> action;
};

// Keeps a reference to the counter, which must outlive the payload.
struct CountedPayload : MessagePayload {
  explicit CountedPayload(std::atomic<int>& counter) : deletions(counter) {}
  ~CountedPayload() override { ++deletions; }
  std::atomic<int>& deletions;
};

/// What has happened to a GatedWork, and the gate at which its work waits.
struct WorkLog : SlotOwner {
  void OnSignal(SignalThread*) { ++signals; }

  std::atomic<bool> gateOpen = false;
  // Atomic because the worker thread and the test's thread both use them.
  std::atomic<int> starts = 0, runs = 0, stops = 0, dones = 0, signals = 0, deletions = 0;
};

// The destructor is private, so tests end the work through Destroy or OwnedWork. The log must
// outlive the work, since the destructor still writes to it.
class GatedWork : public SignalThread {
 public:
  explicit GatedWork(WorkLog& log) : _log(log) { workDoneSignal.Connect(&log, &WorkLog::OnSignal); }
  using SignalThread::Worker;

 private:
  ~GatedWork() override { ++_log.deletions; }
  void OnWorkStart() override { ++_log.starts; }
  void OnWorkStop() override { ++_log.stops; }
  void OnWorkDone() override { ++_log.dones; }
  void DoWork() override {
    // A run counts only if the gate opened. If the wait gives up first, the work ends uncounted.
    if (WaitUntil([&] { return _log.gateOpen.load(); })) ++_log.runs;
  }

  WorkLog& _log;
};

/// A socket with a record of its signals.
struct Watched : SlotOwner {
  explicit Watched(SocketType type = SocketType::kStream)
      : Watched(MainThread().SocketServer().CreateEventSocket(type)) {}

  explicit Watched(std::unique_ptr<NetSocket> watched) : socket(std::move(watched)) {
    socket->readSignal.Connect(this, &Watched::OnRead);
    socket->writeSignal.Connect(this, &Watched::OnWrite);
    socket->connectSignal.Connect(this, &Watched::OnConnect);
    socket->closeSignal.Connect(this, &Watched::OnClose);
  }

  NetSocket* operator->() const { return socket.get(); }

  void OnRead(NetSocket*) {
    // Counted before the handler runs, so the handler may already read or reset the counts.
    ++reads;
    if (onRead) onRead();
  }
  void OnWrite(NetSocket*) {
    ++writes;
    if (onWrite) onWrite();
  }
  void OnConnect(NetSocket*) { ++connects; }
  void OnClose(NetSocket*, int error) {
    closeError = error;
    if (onClose) onClose();
  }

  std::unique_ptr<NetSocket> socket;
  std::function<void()> onRead, onWrite, onClose;
  int reads = 0, writes = 0, connects = 0;
  // Empty until a close is signalled, which tells a close with error 0 from no close at all.
  std::optional<int> closeError;
};

}  // namespace kavrel::base
