#include "udp_transport/socket/udp_socket2_windows.h"

#include <algorithm>
#include <utility>

#include "platform/thread.h"
#include "udp_transport/socket/udp_socket2_manager_windows.h"

namespace kavrel {
namespace {

constexpr int kMaxPostAttempts = 10;

std::atomic<int> nextSocketNumber{0};

// 0 when an overlapped call that returned `result` was accepted, else its error.
int OverlappedCallError(int result) {
  if (result == 0) return 0;
  const int error = WSAGetLastError();
  return error == WSA_IO_PENDING ? 0 : error;
}

// These report one ICMP message or oversize datagram, now consumed, and say nothing of the socket.
bool CausedByPeer(int error) {
  return error == WSAECONNRESET || error == WSAENETRESET || error == WSAEMSGSIZE;
}

}  // namespace

UdpSocketPtr UdpSocketWrapper::CreateSocket(int32_t id, UdpSocketManager& manager,
                                            ReceiveFunction receive, bool ipV6, bool disableGQOS) {
  const Tracer trace{kTraceTransport, id};
  trace.Memory("UdpSocketWrapper::CreateSocket");
  if (const int error = StartSocketLibrary(); error != 0) {
    trace.Error("UdpSocketWrapper::CreateSocket failed to initialize sockets WSAStartup error:%d",
                error);
    return nullptr;
  }
  UdpSocketPtr socket(new UdpSocket2Windows(id, static_cast<UdpSocket2ManagerWindows&>(manager),
                                            ipV6, disableGQOS));
  if (!socket->SetCallback(std::move(receive))) {
    trace.Error("UdpSocketWrapper::CreateSocket failed to ser callback");
    return nullptr;
  }
  return socket;
}

UdpSocket2Windows::UdpSocket2Windows(int32_t id, UdpSocket2ManagerWindows& manager, bool ipV6,
                                     bool disableGQOS)
    : _trace(kTraceTransport, id), _socketNumber(nextSocketNumber++), _manager(manager) {
  _trace.Memory("UdpSocket2Windows::UdpSocket2Windows()");
  const int family = ipV6 ? AF_INET6 : AF_INET;
  _qosCapable = OpenQosSocket(family, disableGQOS);
  if (!_qosCapable) OpenPlainSocket(family);
}

UdpSocket2Windows::~UdpSocket2Windows() {
  _trace.Memory("UdpSocket2Windows::~UdpSocket2Windows()");
  // Only now, since the manager's workers have to stay until the last call has completed.
  if (_addedToManager) {
    _trace.Debug("calling UdpSocketManager::RemoveSocket()");
    static_cast<void>(_manager.RemoveSocket(this));  // It fails only for a socket never added.
  }
}

bool UdpSocket2Windows::SetCallback(ReceiveFunction receive) {
  _trace.Debug("UdpSocket2Windows(%d)::SetCallback ", _socketNumber);
  if (_addedToManager) {
    ScopedExclusiveLock lock(*_callbackLock);
    _incomingCb = std::move(receive);
    _trace.Debug("UdpSocket2Windows(%d)::SetCallback alreadey added", _socketNumber);
    return false;
  }
  _incomingCb = std::move(receive);  // No worker knows the socket yet.
  _addedToManager = _manager.AddSocket(this);
  _trace.Debug("UdpSocket2Windows(%d)::SetCallback %s", _socketNumber,
               _addedToManager ? "socket added to manager" : "error adding me to mgr");
  return _addedToManager;
}

SOCKET UdpSocket2Windows::GetFd() const {
  ScopedLock lock(*_lock);
  return _socket;
}

bool UdpSocket2Windows::Bind(const SocketAddress& address) {
  ScopedLock lock(*_lock);
  if (_socket == INVALID_SOCKET) return false;
  if (bind(_socket, NativeAddress(address).Get(), NativeAddress::kSize) == 0) return true;
  _trace.Error("UdpSocket2Windows::Bind() WSAerror: %d", WSAGetLastError());
  return false;
}

bool UdpSocket2Windows::SetSockopt(int32_t level, int32_t optname, const void* optval,
                                   int32_t optlen) {
  ScopedLock lock(*_lock);
  if (_socket == INVALID_SOCKET) return false;
  if (setsockopt(_socket, level, optname, static_cast<const char*>(optval), optlen) == 0) {
    return true;
  }
  _trace.Error("UdpSocket2Windows::SetSockopt(), WSAerror:%d", WSAGetLastError());
  return false;
}

int32_t UdpSocket2Windows::SendTo(const int8_t* buf, int32_t len, const SocketAddress& to) {
  if (len < 0) {
    return _trace.Fail("UdpSocket2Windows(%d)::SendTo(), len= %d < 0", _socketNumber, len);
  }
  const auto bytes = static_cast<size_t>(len);
  if (bytes > IoContext::kBufferBytes) {
    return _trace.Fail("UdpSocket2Windows(%d)::SendTo(), len= %d > buffer_size = %d", _socketNumber,
                       len, static_cast<int>(IoContext::kBufferBytes));
  }
  ScopedLock lock(*_lock);
  if (_socket == INVALID_SOCKET) return -1;
  IoContext* const context = _manager.PopIoContext();
  if (context == nullptr) {
    return _trace.Fail("UdpSocket2Windows(%d)::SendTo(), pIoContext==0", _socketNumber);
  }
  context->Prepare(IoContext::Operation::kSend, bytes);
  std::copy_n(buf, bytes, context->buffer.begin());
  context->peer = NativeAddress(to);

  DWORD bytesSent = 0;
  const int error = OverlappedCallError(WSASendTo(_socket, &context->descriptor, 1, &bytesSent, 0,
                                                  context->peer.Get(), context->peerSize,
                                                  &context->overlapped, nullptr));
  if (error != 0) {
    _manager.PushIoContext(context);
    return _trace.Fail("UdpSocket2Windows::SendTo() WSAerror: %d", error);
  }
  ++_outstandingCalls;
  return len;
}

bool UdpSocket2Windows::StartReceiving(uint32_t receiveBuffers) {
  _trace.Debug("UdpSocket2Windows(%d)::StartReceiving(%u)", _socketNumber, receiveBuffers);
  _wantsIncoming = true;
  ScopedLock lock(*_lock);
  for (int i = 0; _postedReceives < receiveBuffers; ++i) {
    if (!PostNewReceive()) {
      _trace.Error("UdpSocket2Windows::StartReceiving() i=%d", i);
      return false;
    }
  }
  _trace.Debug("Socket receiving using:%u number of buffers", _postedReceives);
  return true;
}

bool UdpSocket2Windows::StopReceiving() {
  _wantsIncoming = false;
  return true;
}

uint32_t UdpSocket2Windows::ReceiveBuffers() const {
  ScopedLock lock(*_lock);
  return _postedReceives;
}

// Needs `_lock`.
bool UdpSocket2Windows::PostNewReceive() {
  IoContext* const context = _manager.PopIoContext();
  if (context == nullptr) {
    _trace.Error("UdpSocket2Windows(%d)::PostRecv(), pIoContext == 0", _socketNumber);
    return false;
  }
  context->ioInitiatedByThreadWrapper = false;
  if (!PostRecv(*context)) {
    _manager.PushIoContext(context);
    return false;
  }
  ++_postedReceives;
  return true;
}

// Needs `_lock`. On success the context is the system's.
bool UdpSocket2Windows::PostRecv(IoContext& context) {
  if (_socket == INVALID_SOCKET) return false;
  for (int attempt = 0; attempt < kMaxPostAttempts;) {
    const int error = IssueReceive(context);
    if (error == 0) {
      ++_outstandingCalls;
      return true;
    }
    if (CausedByPeer(error)) continue;
    _trace.Error("UdpSocket2Windows(%d)::PostRecv(?), WSAerror:%d when posting new recieve,trie:%d",
                 _socketNumber, error, attempt++);
    SleepMs(0);
  }
  return false;
}

// Returns 0 when a completion will follow, else the error.
int UdpSocket2Windows::IssueReceive(IoContext& context) {
  context.Prepare(IoContext::Operation::kReceive, IoContext::kBufferBytes);
  DWORD bytesReceived = 0;
  const int error = OverlappedCallError(
      WSARecvFrom(_socket, &context.descriptor, 1, &bytesReceived, &context.receiveFlags,
                  context.peer.Get(), &context.peerSize, &context.overlapped, nullptr));
  // To the kernel a cut datagram is only a warning, so some systems queue a completion although the
  // call fails; they have then written its outcome. The worker that takes the completion leaves
  // the context alone until it has `_lock`.
  return error == WSAEMSGSIZE && !context.Pending() ? 0 : error;
}

void UdpSocket2Windows::IOCompleted(IoContext* context, uint32_t bytes, uint32_t error) {
  if (context == nullptr) {
    _trace.Error("UdpSocket2Windows::IOCompleted(%d,%u,%u), %d", 0, bytes, error, _socketNumber);
  } else if (context->ioOperation == IoContext::Operation::kReceive) {
    ReceiveCompleted(*context, bytes, error);
  } else {
    if (error == ERROR_OPERATION_ABORTED) {
      _trace.Debug("UdpSocket2Windows::IOCompleted() Operation aborted");
    }
    _manager.PushIoContext(context);
  }
  OutstandingCallCompleted();
}

void UdpSocket2Windows::ReceiveCompleted(IoContext& context, uint32_t bytes, uint32_t error) {
  if (error == ERROR_SUCCESS && bytes > 0) Deliver(context, bytes);

  ScopedLock lock(*_lock);
  if (error != ERROR_OPERATION_ABORTED || ResumesAfterAbort(context, bytes)) {
    context.ioInitiatedByThreadWrapper = true;
    if (PostRecv(context)) return;
  }
  --_postedReceives;
  _manager.PushIoContext(&context);
}

// Needs `_lock`. The system aborts the calls of a thread that exits, so a receive that the
// application posted is taken over by a worker as long as the socket is open.
bool UdpSocket2Windows::ResumesAfterAbort(const IoContext& context, uint32_t bytes) const {
  if (context.ioInitiatedByThreadWrapper || _outstandingCallsDisabled) {
    _trace.Debug("UdpSocket2Windows::IOCompleted() Operation aborted");
    return false;
  }
  _trace.Debug(
      "UdpSocket2Windows::IOCompleted(pIOContext=%p, ioSize=%u, error=%d) Received operation "
      "aborted but continuing since pIOContext->ioInitiatedByThreadWrapper == false",
      static_cast<const void*>(&context), bytes, static_cast<int>(ERROR_OPERATION_ABORTED));
  _trace.Debug(
      "pIOContext->ioOperation=%d, pIOContext->ioInitiatedByThreadWrapper=%d, "
      "_outstandingCallsDisabled=%d, _incomingCb=%p, this=%p",
      static_cast<int>(context.ioOperation), context.ioInitiatedByThreadWrapper,
      _outstandingCallsDisabled, static_cast<const void*>(&_incomingCb),
      static_cast<const void*>(this));
  return true;
}

void UdpSocket2Windows::Deliver(const IoContext& context, uint32_t bytes) {
  ScopedSharedLock lock(*_callbackLock);
  if (!_wantsIncoming || !_incomingCb) return;
  _incomingCb(std::span(context.buffer).first(bytes), context.peer.ToSocketAddress());
}

// The last access that a completion makes: once the lock is released the socket may be gone.
void UdpSocket2Windows::OutstandingCallCompleted() {
  {
    ScopedLock lock(*_lock);
    if (--_outstandingCalls > 0 || !_outstandingCallsDisabled) return;
    if (!_deleteWhenIdle) {
      _becameIdle->Wake();
      return;
    }
  }
  delete this;
}

void UdpSocket2Windows::Close() {
  _wantsIncoming = false;
  _flow.Remove();

  ScopedLock lock(*_lock);
  _outstandingCallsDisabled = true;
  if (_socket == INVALID_SOCKET) return;
  // Drops unsent data. Best effort: not every system has this option for datagrams.
  const linger dropUnsent = {.l_onoff = 1, .l_linger = 0};
  setsockopt(_socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&dropUnsent),
             static_cast<int>(sizeof(dropUnsent)));
  if (closesocket(std::exchange(_socket, INVALID_SOCKET)) != 0) {
    _trace.Error("UdpSocket2Windows(%d)::InvalidateSocket() WSAerror: %d", _socketNumber,
                 WSAGetLastError());
  }
}

bool UdpSocket2Windows::Idle() const {
  ScopedLock lock(*_lock);
  return _outstandingCalls == 0;
}

void UdpSocket2Windows::CloseBlocking() {
  Close();
  const bool mayWait = !UdpSocketManager::OnWorkerThread();
  // Once the socket is added this only swaps the callback, and reports false.
  if (!mayWait && !Idle()) static_cast<void>(SetCallback(nullptr));
  {
    ScopedLock lock(*_lock);
    while (mayWait && _outstandingCalls > 0) _becameIdle->SleepCS(*_lock);
    if (_outstandingCalls > 0) {
      _deleteWhenIdle = true;
      return;
    }
  }
  delete this;
}

}  // namespace kavrel
