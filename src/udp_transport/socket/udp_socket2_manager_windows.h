// The socket manager: one I/O completion port, its workers, and the pool of I/O contexts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/critical_section.h"
#include "platform/event.h"
#include "platform/system_handle.h"
#include "platform/trace.h"
#include "udp_transport/socket/io_context_pool.h"
#include "udp_transport/socket/udp_socket2_worker_windows.h"
#include "udp_transport/socket/udp_socket_manager.h"

namespace kavrel {

/// The lock guards the workers and the socket count. The contexts need none.
class UdpSocket2ManagerWindows final : public UdpSocketManager {
 public:
  UdpSocket2ManagerWindows(int32_t id, uint8_t numOfWorkThreads);
  ~UdpSocket2ManagerWindows() override;

  int32_t ChangeUniqueId(int32_t id) override;
  [[nodiscard]] bool Start() override;
  [[nodiscard]] bool Stop() override;
  uint8_t WorkThreads() const override { return _numOfWorkThreads; }
  [[nodiscard]] bool AddSocket(UdpSocketWrapper* socket) override;
  [[nodiscard]] bool RemoveSocket(UdpSocketWrapper* socket) override;

  void WaitForSocketsRemoved();

  /// Null when the manager is stopped or memory is short.
  [[nodiscard]] IoContext* PopIoContext();
  void PushIoContext(IoContext* context) { _ioContextPool.PushIoContext(context); }

 private:
  [[nodiscard]] bool Init();
  [[nodiscard]] bool StopWorkerThreads();
  bool HasActiveSockets() const;

  Tracer _trace;
  const int _managerNumber;
  const uint8_t _numOfWorkThreads;
  bool _socketLibraryStarted = false;
  std::atomic<bool> _stopped{true};
  IoContextPool _ioContextPool;
  const std::unique_ptr<EventWrapper> _allSocketsRemoved = EventWrapper::Create();

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  bool _initialized = false;
  int _activeSockets = 0;
  SystemHandle _completionPort;
  std::vector<std::unique_ptr<UdpSocket2WorkerWindows>> _workers;
};

}  // namespace kavrel
