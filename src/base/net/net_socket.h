// An IPv4 stream or datagram socket.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/net/event_dispatcher.h"
#include "base/net/name_resolve_task.h"
#include "base/net/net_address.h"
#include "base/signals.h"

namespace kavrel::base {

/// It belongs to the thread that waits in its server. Operations give 0 or a byte count, or -1 with
/// the reason in LastError.
///
/// A read or write signal comes once, and again only after the matching call: Recv, RecvFrom or
/// Accept, or a send that would have blocked. A handler may close its socket but not delete it.
class NetSocket : public SlotOwner {
 public:
  enum class State { kClosed = 0, kConnecting = 1, kConnected = 2 };
  enum class Option { kDontFragment = 0, kReceiveBuffer = 1, kSendBuffer = 2, kNoDelay = 3 };

  /// Takes over `handle`, a connected socket, if one is given.
  explicit NetSocket(EventSocketServer& server, SocketHandle handle = kNoSocket);
  ~NetSocket() override;

  /// Closes the socket and opens a new one.
  [[nodiscard]] virtual bool Create(SocketType type);
  [[nodiscard]] virtual int Close();

  /// Empty on failure.
  NetAddress LocalAddress() const;
  NetAddress RemoteAddress() const;

  [[nodiscard]] int Bind(const NetAddress& address);
  /// Opens a stream socket if there is none. An address without an IP is looked up in the
  /// background, which needs a Thread; a failure after that comes as the close signal.
  [[nodiscard]] int Connect(const NetAddress& address);
  /// A waiting connection is announced by the read signal.
  [[nodiscard]] int Listen(int backlog);
  /// An event socket of the same server, or null. `peer` may be null.
  [[nodiscard]] std::unique_ptr<NetSocket> Accept(NetAddress* peer);

  [[nodiscard]] int Send(std::span<const uint8_t> data);
  [[nodiscard]] int SendTo(std::span<const uint8_t> data, const NetAddress& address);
  /// The end of a stream reads as WSAEWOULDBLOCK: it is the close signal that tells of it.
  [[nodiscard]] int Recv(std::span<uint8_t> buffer);
  [[nodiscard]] int RecvFrom(std::span<uint8_t> buffer, NetAddress* sender);

  /// Finds the largest common MTU with which an echo request can leave for the peer.
  [[nodiscard]] int ProbePathMtu(uint16_t& mtu);

  [[nodiscard]] int GetOption(Option option, int* value);
  [[nodiscard]] int SetOption(Option option, int value);

  int LastError() const { return _error; }
  void SetError(int error) { _error = error; }
  State ConnState() const { return _state; }

  Signal<NetSocket*> readSignal;
  Signal<NetSocket*> writeSignal;
  Signal<NetSocket*> connectSignal;
  /// With 0 or the error. It comes only after all received data has been read.
  Signal<NetSocket*, int> closeSignal;

 protected:
  EventSocketServer& _server;
  SocketHandle _handle;
  SocketEvents _enabledEvents = 0;  ///< Those to be signalled next.
  State _state = State::kClosed;

 private:
  /// Stores the error of the call that gave `result`, and returns that.
  int Record(int result);
  int Fail(int error);
  bool WouldBlock() const;
  [[nodiscard]] int AfterSend(int result);
  [[nodiscard]] int AfterReceive(int result);
  [[nodiscard]] int ConnectToIp(const NetAddress& address);
  [[nodiscard]] int ConnectByName(const NetAddress& address);
  void OnResolved(SignalThread* task);

  int _error = 0;
  bool _datagram = false;
  OwnedWork<NameResolveTask> _resolver;
};

}  // namespace kavrel::base
