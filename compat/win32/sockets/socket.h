// What every kind of socket has: a host descriptor behind a handle, and perhaps a completion port.
#pragma once

#include <winsock2.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "kernel/faults.h"
#include "kernel/objects.h"
#include "sockets/completion_port.h"
#include "sockets/poller.h"

namespace win32 {

/// The Winsock error for one of the host's.
int WinsockError(int hostError);

/// 0 after a host call that succeeded, else the Winsock error for its errno.
int ErrorOf(ssize_t hostResult);

/// The port of an IPv4 or IPv6 address, in host byte order.
uint16_t PortOf(const sockaddr& address);

/// Operations return 0 or a Winsock error. Any thread may call them, also during or after the
/// close.
class Socket : public KernelObject,
               public PollListener,
               public std::enable_shared_from_this<Socket> {
 public:
  explicit Socket(int descriptor) : _descriptor(descriptor) {}

  void OnClose() override;

  /// False if the socket already has a port.
  bool TieTo(std::shared_ptr<CompletionPort> port, ULONG_PTR key);

  int Bind(const sockaddr* address, int size);
  int LocalAddress(sockaddr* address, int* size);
  int SetOption(int level, int name, const char* value, int size);
  int GetOption(int level, int name, char* value, int* size);
  uint16_t LocalPort();

 protected:
  /// These two need the mutex.
  virtual void AbortPendingCalls() = 0;
  void Complete(OVERLAPPED* overlapped, DWORD bytes, DWORD error);

  std::mutex _mutex;
  int _descriptor;  ///< -1 once closed, which the host refuses in every call.

 private:
  std::shared_ptr<CompletionPort> _port;
  ULONG_PTR _key = 0;
};

/// The frame of a Winsock call on a socket of that kind: `operation` gives 0 or the error.
template <typename Kind = Socket, typename Operation>
int CallOnSocket(std::string_view call, SOCKET handle, Operation operation) {
  const auto socket = FindObject<Kind>(reinterpret_cast<HANDLE>(handle));
  if (!socket) return FailWith(WSAENOTSOCK, SOCKET_ERROR);
  const int error = MustFail(call) ? WSAENOBUFS : operation(*socket);
  return error == 0 ? 0 : FailWith(error, SOCKET_ERROR);
}

}  // namespace win32
