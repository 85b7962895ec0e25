// The operations of UdpTransportImpl that open, start, stop and close its sockets.

#include <cstring>
#include <utility>

#include "udp_transport/socket/winsock_support.h"
#include "udp_transport/udp_transport_impl.h"

namespace kavrel {

// Opens, starts, stops and closes two pairs of sockets: receive sockets, which deliver packets to
// the intake, and source sockets, which have no receive function. Opening runs from the public
// call through OpenReceiveSockets() or OpenSourceSockets() to CreateSocket() and Bind(), and a
// failure for one kind closes the whole pair. Closing moves a socket to _retiredSockets instead of
// deleting it, because deletion can wait for a worker that itself wants the main lock. SetupLock
// therefore takes the list under the lock and deletes its sockets after leaving. StartReceiving()
// has to follow InitializeReceiveSockets() before packets arrive.
UdpTransportImpl::SetupLock::SetupLock(UdpTransportImpl& transport) : _transport(transport) {
  _transport._lock->Enter();
}

UdpTransportImpl::SetupLock::~SetupLock() {
  // A worker could be inside a delivery of one of these sockets; it leaves them to a later call.
  std::vector<UdpSocketPtr> retired;
  // Swapped under the lock, since other threads may add to the list as soon as it is released.
  if (!UdpSocketManager::OnWorkerThread()) retired.swap(_transport._retiredSockets);
  _transport._lock->Leave();
  // Deletes the sockets, waiting for those with completions still to come. It must stay after
  // Leave(): a delivery in progress may need the main lock to finish.
  retired.clear();
}

int32_t UdpTransportImpl::InitializeReceiveSockets(UdpPacketReceiver* packetCallback,
                                                   uint16_t rtpPort, const char* ipAddr,
                                                   const char* multicastIpAddr, uint16_t rtcpPort) {
  TraceCall("InitializeReceiveSockets");
  // Done before the main lock is taken, so that no wait for a delivery in progress can happen
  // under it.
  _intake.SetReceiver(packetCallback);
  if (packetCallback == nullptr) {
    _trace.StateInfo("Closing down receive sockets");
    return 0;
  }

  const SetupLock lock(*this);
  // The old sockets go first, or a second call with the same port would find it still bound. If a
  // later step fails, the transport is left without receive sockets.
  CloseReceiveSockets();
  if (SetLocalEndpoint(rtpPort, rtcpPort, ipAddr, multicastIpAddr) != 0) return -1;
  if (!_manager) return _trace.Fail("InitializeReceiveSockets no socket manager");
  return OpenReceiveSockets(/*disableGqos=*/false);
}

int32_t UdpTransportImpl::SetLocalEndpoint(uint16_t rtpPort, uint16_t rtcpPort, const char* ipAddr,
                                           const char* multicastIpAddr) {
  // Only RTP falls back on the destination. With a destination port of 5004 and both arguments 0,
  // the local ports become 5004 and 5005.
  if (rtpPort == 0) rtpPort = _destination.ports[kRtpPacket];
  if (rtpPort == 0) return Fail(kUdpPortInvalid, "InitializeReceiveSockets port 0 not allowed");
  _local.ports = MakePortPair(rtpPort, rtcpPort);
  if (rtcpPort == 0) {
    _trace.StateInfo("InitializeReceiveSockets RTCP port not configured using RTP port+1=%d",
                     _local.ports[kRtcpPacket]);
  }

  // Cleared before anything can fail, so that a socket opened later for sending does not join an
  // earlier group.
  _multicastGroup = {};
  const std::optional<NamedIp> localIp = ipAddr != nullptr ? ParseIp(ipAddr) : AnyIp();
  // No group and a bad group differ: without one the optional holds an empty NamedIp, and it is
  // itself empty only when the text can't be parsed.
  const std::optional<NamedIp> group =
      multicastIpAddr != nullptr && !_ipV6 ? ParseIp(multicastIpAddr) : NamedIp{};
  if (localIp) _local.ip = *localIp;
  if (!localIp || !group) {
    return Fail(kUdpIpAddressInvalid, "InitializeReceiveSockets invalid IP address");
  }
  _multicastGroup = *group;
  return 0;
}

int32_t UdpTransportImpl::InitializeSourcePorts(uint16_t rtpPort, uint16_t rtcpPort) {
  TraceCall("InitializeSourcePorts");
  // Checked before the lock, so a rejected port leaves the current source sockets open.
  if (rtpPort == 0) return Fail(kUdpPortInvalid, "InitializeSourcePorts port 0 not allowed");

  const SetupLock lock(*this);
  CloseSourceSockets();
  if (!_manager) return -1;
  _sourcePorts = MakePortPair(rtpPort, rtcpPort);
  return OpenSourceSockets(/*disableGqos=*/false);
}

int32_t UdpTransportImpl::StartReceiving(uint32_t numberOfSocketBuffers) {
  TraceCall("StartReceiving");
  ScopedLock lock(*_lock);
  // A repeated call changes nothing, not even the number of buffers.
  if (_receiving) return 0;

  const auto& [rtp, rtcp] = _receiveSockets;
  // The requested number of buffers is for RTP; RTCP gets the default. Either socket may be
  // missing, as when a send has opened just one of them.
  if (rtp && !rtp->StartReceiving(numberOfSocketBuffers)) {
    return Fail(kUdpStartReceiveError, "Failed to start receive on RTP socket");
  }
  if (rtcp && !rtcp->StartReceiving(UdpSocketWrapper::kDefaultReceiveBuffers)) {
    return Fail(kUdpStartReceiveError, "Failed to start receive on RTCP socket");
  }
  if (!rtp && !rtcp) {
    return Fail(kUdpStartReceiveError, "Failed to StartReceiving, no socket initialized");
  }
  _receiving = true;
  return 0;
}

int32_t UdpTransportImpl::StopReceiving() {
  TraceCall("StopReceiving");
  ScopedLock lock(*_lock);
  // Cleared before the sockets are stopped, so it reads false even if one of them fails to stop.
  _receiving = false;
  for (const PacketKind kind : kPacketKinds) {
    if (_receiveSockets[kind] && !_receiveSockets[kind]->StopReceiving()) {
      _trace.Error("Failed to stop receiving on %s socket", PacketKindName(kind));
      return Fail(kUdpStopReceiveError);
    }
  }
  return 0;
}

bool UdpTransportImpl::Receiving() const {
  TraceCall("Receiving");
  ScopedLock lock(*_lock);
  return _receiving;
}

int32_t UdpTransportImpl::OpenReceiveSockets(bool disableGqos) {
  // New sockets carry no mark, so the record of the old ones must not outlive them.
  _marking = {};
  for (const PacketKind kind : kPacketKinds) {
    if (const ErrorCode error = OpenReceiveSocket(kind, disableGqos); error != kUdpNoError) {
      _trace.Error("InitializeReceiveSockets faild to bind %s socket", PacketKindName(kind));
      // Closes the other kind as well: if RTCP can't bind, the RTP socket that was already open
      // goes too, and the caller is left with both or none.
      CloseReceiveSockets();
      return Fail(error);
    }
  }
  return 0;
}

UdpTransport::ErrorCode UdpTransportImpl::OpenReceiveSocket(PacketKind kind, bool disableGqos) {
  // Runs on a socket worker without the main lock. It captures the transport itself, so no
  // delivery may be running once the transport is gone.
  const auto deliver = [this, kind](std::span<const int8_t> packet, const SocketAddress& from) {
    _intake.Deliver(kind, packet, from);
  };
  UdpSocketPtr& socket = _receiveSockets[kind];
  socket = CreateSocket(deliver, disableGqos);
  const ErrorCode error = Bind(socket.get(), _local.Address(kind));
  // Joined after the bind, and only on a bound socket. A failed join does not change the result,
  // since the socket can still take unicast packets.
  if (error == kUdpNoError && _multicastGroup.IsSet()) JoinMulticastGroup(*socket);
  return error;
}

int32_t UdpTransportImpl::OpenSourceSockets(bool disableGqos) {
  _marking = {};
  for (const PacketKind kind : kPacketKinds) {
    // Without a receive function, since these sockets only send. They bind to any local address on
    // the configured source port.
    _sourceSockets[kind] = CreateSocket(nullptr, disableGqos);
    const ErrorCode error =
        Bind(_sourceSockets[kind].get(), SocketAddress::Any(_ipV6).WithPort(_sourcePorts[kind]));
    if (error != kUdpNoError) {
      CloseSourceSockets();
      // Zeroed along with the sockets, so that the ports describe a pair that is really open.
      _sourcePorts = {};
      return Fail(error);
    }
  }
  return 0;
}

UdpSocketPtr UdpTransportImpl::CreateSocket(UdpSocketWrapper::ReceiveFunction receive,
                                            bool disableGqos) {
  if (!_manager) return nullptr;
  // Fixed before the socket exists, as the socket is made for the current value of _ipV6.
  _ipVersionFixed = true;
  return UdpSocketWrapper::CreateSocket(_trace.Id(), *_manager, std::move(receive), _ipV6,
                                        disableGqos);
}

UdpTransport::ErrorCode UdpTransportImpl::Bind(UdpSocketWrapper* socket,
                                               const SocketAddress& address) const {
  // Covers a missing manager as well as a socket that could not be created.
  if (socket == nullptr) return kUdpSocketInvalid;
  if (socket->Bind(address)) return kUdpNoError;
  _trace.Warning("Failed to bind to port:%d ", address.port);
  return kUdpBindFailed;
}

void UdpTransportImpl::JoinMulticastGroup(UdpSocketWrapper& socket) const {
  ip_mreq request{};  // The zero interface address lets the system choose.
  // Copies just the four bytes of an IPv4 address. That is enough, because SetLocalEndpoint()
  // stores no group under IPv6.
  std::memcpy(&request.imr_multiaddr, _multicastGroup.address.ip.data(),
              sizeof(request.imr_multiaddr));
  if (socket.SetSockopt(IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof(request))) {
    _trace.DebugInfo("multicast group successfully joined");
  } else {
    _trace.Error("setsockopt() for multicast failed, not closing socket");
  }
}

void UdpTransportImpl::CloseReceiveSockets() {
  for (UdpSocketPtr& socket : _receiveSockets) Retire(socket);
  // Nothing is left to receive on, and a set flag would make the next StartReceiving() return
  // without starting the new sockets.
  _receiving = false;
}

void UdpTransportImpl::CloseSourceSockets() {
  for (UdpSocketPtr& socket : _sourceSockets) Retire(socket);
}

void UdpTransportImpl::Retire(UdpSocketPtr& socket) {
  // Lets the pairs be closed when they are empty or half open, as after a failed bind.
  if (!socket) return;
  // Closed before it joins the list, so that its outstanding operations can finish and the later
  // deletion has an end to wait for.
  socket->Close();
  // Moving the pointer empties the slot in the pair, which then counts as having no socket.
  _retiredSockets.push_back(std::move(socket));
  // Deleting an idle socket does not wait. A send that keeps failing to bind must not pile them up.
  std::erase_if(_retiredSockets, [](const UdpSocketPtr& retired) { return retired->Idle(); });
}

}  // namespace kavrel
