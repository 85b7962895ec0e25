// An overlapped UDP socket on the manager's completion port. Its opening and its marking are in
// udp_socket2_windows_qos.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/condition_variable.h"
#include "platform/critical_section.h"
#include "platform/rw_lock.h"
#include "platform/trace.h"
#include "udp_transport/socket/io_context_pool.h"
#include "udp_transport/socket/udp_socket_wrapper.h"
#include "udp_transport/socket/winsock_support.h"
#include "udp_transport/traffic_control/traffic_flow.h"

namespace kavrel {

class UdpSocket2ManagerWindows;

/// Every call that the system accepts is outstanding until a worker has finished with its
/// completion, and the socket lives as long as any is.
///
/// `_lock` guards the handle and the counts. It is held while a call is issued, which never blocks,
/// and not during a delivery; that holds `_callbackLock`, shared.
class UdpSocket2Windows final : public UdpSocketWrapper {
 public:
  UdpSocket2Windows(int32_t id, UdpSocket2ManagerWindows& manager, bool ipV6, bool disableGQOS);

  void ChangeUniqueId(int32_t id) override { _trace.SetId(id); }
  [[nodiscard]] bool SetCallback(ReceiveFunction receive) override;
  bool ValidHandle() const override { return GetFd() != INVALID_SOCKET; }
  [[nodiscard]] bool Bind(const SocketAddress& address) override;
  [[nodiscard]] bool SetSockopt(int32_t level, int32_t optname, const void* optval,
                                int32_t optlen) override;
  [[nodiscard]] bool StartReceiving(uint32_t receiveBuffers) override;
  [[nodiscard]] bool StopReceiving() override;
  uint32_t ReceiveBuffers() const override;
  [[nodiscard]] int32_t SendTo(const int8_t* buf, int32_t len, const SocketAddress& to) override;
  [[nodiscard]] int32_t SetTOS(int32_t DSCP) override;
  [[nodiscard]] int32_t SetPCP(int32_t PCP) override;
  [[nodiscard]] bool SetQos(int32_t serviceType, const TrafficShape& shape,
                            const SocketAddress& stRemoteName, int32_t overrideDSCP) override;
  void Close() override;
  bool Idle() const override;
  void CloseBlocking() override;

  SOCKET GetFd() const;

  /// Called by a worker for each completion. May delete the socket.
  void IOCompleted(IoContext* context, uint32_t bytes, uint32_t error);

 private:
  ~UdpSocket2Windows() override;

  [[nodiscard]] bool OpenQosSocket(int family, bool disableGQOS);
  void OpenPlainSocket(int family);
  SocketAddress LocalAddress() const;
  [[nodiscard]] bool SetSystemQos(int32_t serviceType, int32_t tokenRate,
                                  const SocketAddress& peer);

  [[nodiscard]] bool PostNewReceive();
  [[nodiscard]] bool PostRecv(IoContext& context);
  [[nodiscard]] int IssueReceive(IoContext& context);
  void ReceiveCompleted(IoContext& context, uint32_t bytes, uint32_t error);
  bool ResumesAfterAbort(const IoContext& context, uint32_t bytes) const;
  void Deliver(const IoContext& context, uint32_t bytes);
  void OutstandingCallCompleted();

  Tracer _trace;
  const int _socketNumber;
  UdpSocket2ManagerWindows& _manager;
  bool _addedToManager = false;
  bool _qosCapable = false;
  TrafficFlow _flow{_trace};

  std::atomic<bool> _wantsIncoming{false};
  const std::unique_ptr<RWLock> _callbackLock = RWLock::Create();
  ReceiveFunction _incomingCb;

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  const std::unique_ptr<ConditionVariable> _becameIdle = ConditionVariable::Create();
  SOCKET _socket = INVALID_SOCKET;
  uint32_t _outstandingCalls = 0;
  uint32_t _postedReceives = 0;  ///< Those in delivery included.
  bool _outstandingCallsDisabled = false;
  bool _deleteWhenIdle = false;  ///< Nobody waits: the last completion deletes the socket.
};

}  // namespace kavrel
