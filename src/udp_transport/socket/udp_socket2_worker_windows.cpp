#include "udp_transport/socket/udp_socket2_worker_windows.h"

#include <atomic>

#include "udp_transport/socket/udp_socket2_windows.h"

namespace kavrel {
namespace {

constexpr DWORD kCompletionWaitMs = 200;

std::atomic<int> nextWorkerNumber{0};
thread_local bool isWorkerThread = false;

}  // namespace

UdpSocket2WorkerWindows::UdpSocket2WorkerWindows(HANDLE completionPort)
    : _completionPort(completionPort), _workerNumber(nextWorkerNumber++) {
  _trace.Memory("UdpSocket2WorkerWindows created");
}

bool UdpSocket2WorkerWindows::IsCurrentThread() { return isWorkerThread; }

bool UdpSocket2WorkerWindows::Init() {
  _thread = ThreadWrapper::Create<&UdpSocket2WorkerWindows::Process>(
      this, kPriorityTimeCritical, "UdpSocket2ManagerWindows_thread");
  if (!_thread) {
    _trace.Error("UdpSocket2WorkerWindows(%d)::Init(), error creating thread!", _workerNumber);
  }
  return _thread != nullptr;
}

bool UdpSocket2WorkerWindows::Start() {
  _trace.StateInfo("Start UdpSocket2WorkerWindows");
  unsigned threadId = 0;
  return _thread->Start(threadId);
}

void UdpSocket2WorkerWindows::SetNotAlive() {
  _trace.StateInfo("SetNotAlive UdpSocket2WorkerWindows");
  _thread->SetNotAlive();
}

bool UdpSocket2WorkerWindows::Stop() {
  _trace.StateInfo("Stop UdpSocket2WorkerWindows");
  return _thread->Stop();
}

bool UdpSocket2WorkerWindows::Process() {
  isWorkerThread = true;
  DWORD bytes = 0;
  ULONG_PTR key = 0;
  OVERLAPPED* overlapped = nullptr;
  DWORD error = ERROR_SUCCESS;
  if (!GetQueuedCompletionStatus(_completionPort, &bytes, &key, &overlapped, kCompletionWaitMs)) {
    error = GetLastError();
    if (overlapped == nullptr) return true;  // A time-out, which leaves the key undefined.
  }
  auto* const socket = reinterpret_cast<UdpSocket2Windows*>(key);
  if (socket == nullptr) {
    _trace.Debug("UdpSocket2WorkerWindows(%d)::Process(), pSocket == 0, end thread", _workerNumber);
  } else {
    socket->IOCompleted(IoContext::FromOverlapped(overlapped), bytes, error);
  }
  return true;
}

}  // namespace kavrel
