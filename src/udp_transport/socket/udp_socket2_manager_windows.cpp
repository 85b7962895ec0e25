#include "udp_transport/socket/udp_socket2_manager_windows.h"

#include "udp_transport/socket/udp_socket2_windows.h"

namespace kavrel {
namespace {

std::atomic<int> nextManagerNumber{0};

}  // namespace

UdpSocket2ManagerWindows::UdpSocket2ManagerWindows(int32_t id, uint8_t numOfWorkThreads)
    : _trace(kTraceTransport, id),
      _managerNumber(nextManagerNumber++),
      _numOfWorkThreads(numOfWorkThreads) {
  _trace.Debug("UdpSocket2ManagerWindows(%d)::UdpSocket2ManagerWindows()", _managerNumber);
  WSADATA data;
  _socketLibraryStarted = WSAStartup(kWinsockVersion, &data) == 0;
}

UdpSocket2ManagerWindows::~UdpSocket2ManagerWindows() {
  _trace.Debug("UdpSocket2ManagerWindows(%d)::~UdpSocket2ManagerWindows()", _managerNumber);
  WaitForSocketsRemoved();
  if (!_stopped) static_cast<void>(StopWorkerThreads());  // A worker that would not stop is traced.
  if (_socketLibraryStarted) WSACleanup();
}

int32_t UdpSocket2ManagerWindows::ChangeUniqueId(int32_t id) {
  _trace.SetId(id);
  return 0;
}

bool UdpSocket2ManagerWindows::Start() {
  _trace.Debug("UdpSocket2ManagerWindows(%d)::Start()", _managerNumber);
  ScopedLock lock(*_lock);
  if (!_initialized && !Init()) return false;
  if (!_stopped.exchange(false)) return true;
  for (const auto& worker : _workers) {
    if (!worker->Start()) {
      _trace.Error("UdpSocket2ManagerWindows(%d)::Start() error starting worker threads",
                   _managerNumber);
      return false;
    }
  }
  return true;
}

bool UdpSocket2ManagerWindows::Init() {
  _completionPort.reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0));
  if (!_completionPort) {
    _trace.Error("UdpSocket2ManagerWindows(%d)::Init() _ioCompletioHandle == NULL: error:%d",
                 _managerNumber, static_cast<int>(GetLastError()));
    return false;
  }
  while (_workers.size() < _numOfWorkThreads) {
    _workers.push_back(std::make_unique<UdpSocket2WorkerWindows>(_completionPort.get()));
    if (!_workers.back()->Init()) {
      _trace.Error("UdpSocket2ManagerWindows(%d)::Init() error creating work threads",
                   _managerNumber);
      _workers.clear();
      return false;
    }
  }
  _initialized = true;
  _trace.Debug("UdpSocket2ManagerWindows::Init() %d number of work threads created and init",
               _numOfWorkThreads);
  return true;
}

bool UdpSocket2ManagerWindows::Stop() {
  _trace.Debug("UdpSocket2ManagerWindows(%d)::Stop()", _managerNumber);
  ScopedLock lock(*_lock);
  if (!_initialized) return false;
  if (_activeSockets > 0) {
    _trace.Error("UdpSocket2ManagerWindows(%d)::Stop() there is still active sockets",
                 _managerNumber);
    return false;
  }
  _stopped = true;
  return StopWorkerThreads();
}

bool UdpSocket2ManagerWindows::StopWorkerThreads() {
  _trace.Debug(
      "UdpSocket2ManagerWindows(%d)::StopWorkerThreads() Worker threadsStoped, numActicve "
      "Sockets=%d",
      _managerNumber, _activeSockets);
  // All are marked before any is woken, or one that is still alive could take another's wake-up.
  for (const auto& worker : _workers) worker->SetNotAlive();
  for (size_t i = 0; i < _workers.size(); ++i) {
    PostQueuedCompletionStatus(_completionPort.get(), 0, 0, nullptr);
  }

  bool allStopped = true;
  for (const auto& worker : _workers) {
    if (worker->Stop()) continue;
    _trace.Warning("failed to stop worker thread");
    allStopped = false;
  }
  if (!allStopped) {
    _trace.Error("UdpSocket2ManagerWindows(%d)::StopWorkerThreads() error stopping worker threads",
                 _managerNumber);
  }
  return allStopped;
}

bool UdpSocket2ManagerWindows::AddSocket(UdpSocketWrapper* socket) {
  _trace.Debug("UdpSocket2ManagerWindows(%d)::AddSocketPrv()", _managerNumber);
  if (socket == nullptr) return false;
  ScopedLock lock(*_lock);
  if (!_initialized) {
    _trace.Error("UdpSocket2ManagerWindows(%d)::AddSocketPrv() manager not initialized",
                 _managerNumber);
    return false;
  }
  auto* const overlappedSocket = static_cast<UdpSocket2Windows*>(socket);
  const SOCKET handle = overlappedSocket->GetFd();
  if (handle == 0 || handle == INVALID_SOCKET) {
    _trace.Error("UdpSocket2ManagerWindows(%d)::AddSocketPrv() socket->GetFd() == %d",
                 _managerNumber, static_cast<int>(handle));
    return false;
  }
  if (CreateIoCompletionPort(reinterpret_cast<HANDLE>(handle), _completionPort.get(),
                             reinterpret_cast<ULONG_PTR>(overlappedSocket), 0) == nullptr) {
    _trace.Error("UdpSocket2ManagerWindows(%d)::AddSocketPrv() Error adding to IO completion: %d",
                 _managerNumber, static_cast<int>(GetLastError()));
    return false;
  }
  ++_activeSockets;
  return true;
}

bool UdpSocket2ManagerWindows::RemoveSocket(UdpSocketWrapper* socket) {
  ScopedLock lock(*_lock);
  if (socket == nullptr || !_initialized) return false;
  // Only an event never made fails.
  if (--_activeSockets == 0) static_cast<void>(_allSocketsRemoved->Set());
  return true;
}

void UdpSocket2ManagerWindows::WaitForSocketsRemoved() {
  // The event may be left over from an earlier time without sockets.
  while (HasActiveSockets()) _allSocketsRemoved->Wait(kWaitForever);
}

bool UdpSocket2ManagerWindows::HasActiveSockets() const {
  ScopedLock lock(*_lock);
  return _activeSockets > 0;
}

IoContext* UdpSocket2ManagerWindows::PopIoContext() {
  if (_stopped) {
    _trace.Error("UdpSocket2ManagerWindows(%d)::PopIoContext() Manager Not started",
                 _managerNumber);
    return nullptr;
  }
  return _ioContextPool.PopIoContext();
}

}  // namespace kavrel
