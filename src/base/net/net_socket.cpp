#include "base/net/net_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "base/net/icmp_pinger.h"
#include "base/net/socket_event_dispatcher.h"
#include "platform/wrapping.h"

namespace kavrel::base {
namespace {

/// The plateaus of RFC 1191, section 7, down to the last that is worth trying.
constexpr uint16_t kMtuPlateaus[] = {65535, 32000, 17914, 8166, 4352, 2002, 1492, 1006, 508, 296};

/// An address as the socket calls take and fill it.
struct SystemAddress {
  SystemAddress() = default;
  explicit SystemAddress(const NetAddress& address) : value(address.ToSockaddr()) {}

  sockaddr* Get() { return reinterpret_cast<sockaddr*>(&value); }

  NetAddress ToNetAddress() const {
    NetAddress address;
    static_cast<void>(address.FromSockaddr(value));  // Any other family stays an empty address.
    return address;
  }

  sockaddr_in value{};
  int size = sizeof(sockaddr_in);
};

struct SystemOption {
  int level;
  int name;
};

std::optional<SystemOption> SystemOptionFor(NetSocket::Option option) {
  switch (option) {
    case NetSocket::Option::kDontFragment: return SystemOption{IPPROTO_IP, IP_DONTFRAGMENT};
    case NetSocket::Option::kReceiveBuffer: return SystemOption{SOL_SOCKET, SO_RCVBUF};
    case NetSocket::Option::kSendBuffer: return SystemOption{SOL_SOCKET, SO_SNDBUF};
    case NetSocket::Option::kNoDelay: return SystemOption{IPPROTO_TCP, TCP_NODELAY};
  }
  return std::nullopt;
}

int ReadOption(SocketHandle socket, SystemOption option, int* value) {
  *value = 0;  // For some options the system writes one byte only.
  int size = sizeof(*value);
  return getsockopt(socket, option.level, option.name, reinterpret_cast<char*>(value), &size);
}

const char* Chars(std::span<const uint8_t> bytes) {
  return reinterpret_cast<const char*>(bytes.data());
}
char* Chars(std::span<uint8_t> bytes) { return reinterpret_cast<char*>(bytes.data()); }
int Length(std::span<const uint8_t> bytes) { return SaturateTo<int>(bytes.size()); }

}  // namespace

NetSocket::NetSocket(EventSocketServer& server, SocketHandle handle)
    : _server(server), _handle(handle) {
  if (handle == kNoSocket) return;
  _state = State::kConnected;
  _enabledEvents = kReadEvent | kWriteEvent;
  int type = 0;
  _datagram = ReadOption(handle, {SOL_SOCKET, SO_TYPE}, &type) == 0 && type == SOCK_DGRAM;
}

NetSocket::~NetSocket() { static_cast<void>(NetSocket::Close()); }  // The error is recorded.

bool NetSocket::Create(SocketType type) {
  static_cast<void>(Close());  // What was open goes; the new socket's fate is what counts.
  _datagram = type == SocketType::kDatagram;
  _handle = WSASocketW(AF_INET, static_cast<int>(type), 0, nullptr, 0, 0);
  if (Record(_handle == kNoSocket ? SOCKET_ERROR : 0) != 0) return false;
  if (_datagram) _enabledEvents = kReadEvent | kWriteEvent;
  return true;
}

int NetSocket::Close() {
  if (_handle == kNoSocket) return 0;
  const int result = Record(closesocket(std::exchange(_handle, kNoSocket)));
  _state = State::kClosed;
  _enabledEvents = 0;
  _resolver.reset();
  return result;
}

int NetSocket::Record(int result) {
  _error = result == SOCKET_ERROR ? WSAGetLastError() : 0;
  return result;
}

int NetSocket::Fail(int error) {
  _error = error;
  return SOCKET_ERROR;
}

bool NetSocket::WouldBlock() const {
  return _error == EAGAIN || _error == WSAEWOULDBLOCK || _error == WSAEINPROGRESS;
}

NetAddress NetSocket::LocalAddress() const {
  SystemAddress local;
  return getsockname(_handle, local.Get(), &local.size) == 0 ? local.ToNetAddress() : NetAddress();
}

NetAddress NetSocket::RemoteAddress() const {
  SystemAddress peer;
  return getpeername(_handle, peer.Get(), &peer.size) == 0 ? peer.ToNetAddress() : NetAddress();
}

int NetSocket::Bind(const NetAddress& address) {
  SystemAddress local(address);
  return Record(bind(_handle, local.Get(), local.size));
}

int NetSocket::Connect(const NetAddress& address) {
  if (_handle == kNoSocket && !Create(SocketType::kStream)) return SOCKET_ERROR;
  return address.IsEmptyIp() ? ConnectByName(address) : ConnectToIp(address);
}

int NetSocket::ConnectToIp(const NetAddress& address) {
  SystemAddress peer(address);
  if (Record(connect(_handle, peer.Get(), peer.size)) == 0) {
    _state = State::kConnected;
  } else if (WouldBlock()) {
    _state = State::kConnecting;
    _enabledEvents |= kConnectEvent;
  } else {
    return SOCKET_ERROR;
  }
  _enabledEvents |= kReadEvent | kWriteEvent;
  return 0;
}

int NetSocket::ConnectByName(const NetAddress& address) {
  if (_state != State::kClosed) return Fail(WSAEALREADY);
  _resolver.reset(new NameResolveTask(address));
  _resolver->workDoneSignal.Connect(this, &NetSocket::OnResolved);
  if (!_resolver->Start()) {
    _resolver.reset();
    return Fail(WSAENOBUFS);
  }
  _state = State::kConnecting;
  return 0;
}

void NetSocket::OnResolved(SignalThread* task) {
  if (task != _resolver.get()) return;
  const auto resolver = std::move(_resolver);
  if (resolver->Error() != 0) {
    static_cast<void>(Close());  // The resolver's error is the one reported.
    _error = resolver->Error();
  } else if (ConnectToIp(resolver->Address()) == 0) {
    return;
  }
  _state = State::kClosed;
  closeSignal.Emit(this, _error);
}

int NetSocket::Listen(int backlog) {
  if (Record(listen(_handle, backlog)) != 0) return SOCKET_ERROR;
  _state = State::kConnecting;
  _enabledEvents |= kAcceptEvent;
  return 0;
}

std::unique_ptr<NetSocket> NetSocket::Accept(NetAddress* peer) {
  SystemAddress address;
  const SocketHandle accepted = accept(_handle, address.Get(), &address.size);
  Record(accepted == kNoSocket ? SOCKET_ERROR : 0);
  // Also after finding nobody, or a handler that accepts all who wait would never be called again.
  if (_error == 0 || WouldBlock()) _enabledEvents |= kAcceptEvent;
  if (accepted == kNoSocket) return nullptr;
  if (peer) *peer = address.ToNetAddress();
  return std::make_unique<SocketEventDispatcher>(_server, accepted);
}

int NetSocket::Send(std::span<const uint8_t> data) {
  return AfterSend(send(_handle, Chars(data), Length(data), 0));
}

int NetSocket::SendTo(std::span<const uint8_t> data, const NetAddress& address) {
  SystemAddress peer(address);
  return AfterSend(sendto(_handle, Chars(data), Length(data), 0, peer.Get(), peer.size));
}

int NetSocket::AfterSend(int result) {
  Record(result);
  if (WouldBlock()) _enabledEvents |= kWriteEvent;
  return result;
}

int NetSocket::Recv(std::span<uint8_t> buffer) {
  const int received = AfterReceive(recv(_handle, Chars(buffer), Length(buffer), 0));
  return received == 0 && !buffer.empty() ? Fail(WSAEWOULDBLOCK) : received;
}

int NetSocket::RecvFrom(std::span<uint8_t> buffer, NetAddress* sender) {
  SystemAddress from;
  const int received =
      AfterReceive(recvfrom(_handle, Chars(buffer), Length(buffer), 0, from.Get(), &from.size));
  if (received >= 0 && sender) *sender = from.ToNetAddress();
  return received;
}

int NetSocket::AfterReceive(int result) {
  // An error ends a stream, but concerns only one datagram.
  if (Record(result) >= 0 || WouldBlock() || _datagram) _enabledEvents |= kReadEvent;
  return result;
}

int NetSocket::ProbePathMtu(uint16_t& mtu) {
  const NetAddress peer = RemoteAddress();
  if (peer.IsEmptyIp()) return Fail(WSAENOTCONN);
  IcmpPinger pinger;
  if (!pinger.IsUsable()) return Fail(EINVAL);

  for (const uint16_t size : kMtuPlateaus) {
    // No reply is awaited: a request that is too big is refused at once.
    const IcmpPinger::Result result =
        pinger.Ping(peer.Ip(), size - IcmpPinger::kHeaderBytes, /*timeoutMs=*/0, /*timeToLive=*/1,
                    /*allowFragments=*/false);
    if (result == IcmpPinger::Result::kFailed) return Fail(EINVAL);
    if (result == IcmpPinger::Result::kTooBig) continue;
    mtu = size;
    return 0;
  }
  return Fail(WSAEMSGSIZE);
}

int NetSocket::GetOption(Option option, int* value) {
  const std::optional<SystemOption> system = SystemOptionFor(option);
  return system ? Record(ReadOption(_handle, *system, value)) : Fail(WSAENOPROTOOPT);
}

int NetSocket::SetOption(Option option, int value) {
  const std::optional<SystemOption> system = SystemOptionFor(option);
  if (!system) return Fail(WSAENOPROTOOPT);
  return Record(setsockopt(_handle, system->level, system->name,
                           reinterpret_cast<const char*>(&value), int{sizeof(value)}));
}

}  // namespace kavrel::base
