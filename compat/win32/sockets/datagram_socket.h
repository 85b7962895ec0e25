// A UDP socket with overlapped calls. Every call that is accepted gives exactly one completion, and
// a call that fails gives none.
#pragma once

#include <optional>

#include "sockets/fifo.h"
#include "sockets/socket.h"

namespace win32 {

class DatagramSocket : public Socket {
 public:
  struct Receive {
    WSABUF buffer{};
    sockaddr* from = nullptr;
    int* fromSize = nullptr;
    OVERLAPPED* overlapped = nullptr;
  };

  DatagramSocket(int descriptor, int family, bool qosCapable);

  bool QosCapable() const { return _qosCapable; }

  /// Finishes at once. `overlapped` may be null.
  int SendTo(const WSABUF& buffer, const sockaddr* to, int toSize, OVERLAPPED* overlapped);
  /// WSA_IO_PENDING when nothing has arrived yet.
  int ReceiveFrom(const Receive& receive, DWORD* bytes);

  int PendingReceives();
  void AbortReceives();

 private:
  struct Outcome {
    DWORD bytes = 0;
    int error = 0;
  };

  void OnReady(uint32_t events) override;

  // These need the mutex.
  void AbortPendingCalls() override;
  void ServePendingReceives();
  std::optional<Outcome> TryReceive(const Receive& receive);
  bool CollectIcmpErrors(int hostError);

  const bool _qosCapable;
  bool _watched = false;
  int _unreachablePorts = 0;  ///< Each of these ICMP messages fails one receive, as on Windows.
  Fifo<Receive> _pending;
};

}  // namespace win32
