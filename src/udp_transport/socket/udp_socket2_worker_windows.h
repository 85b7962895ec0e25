// A thread that takes completions from the socket manager's port and hands each to its socket.
#pragma once

#include <winsock2.h>

#include <memory>

#include "platform/thread.h"
#include "platform/trace.h"

namespace kavrel {

class UdpSocket2WorkerWindows {
 public:
  explicit UdpSocket2WorkerWindows(HANDLE completionPort);

  /// Whether the calling thread is a worker.
  static bool IsCurrentThread();

  [[nodiscard]] bool Init();
  [[nodiscard]] bool Start();
  /// The thread ends after its next completion or time-out.
  void SetNotAlive();
  [[nodiscard]] bool Stop();

 private:
  bool Process();

  const Tracer _trace{kTraceTransport};
  const HANDLE _completionPort;
  const int _workerNumber;
  std::unique_ptr<ThreadWrapper> _thread;
};

}  // namespace kavrel
