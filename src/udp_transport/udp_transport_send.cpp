// The operations of UdpTransportImpl that set the destination and send.

#include "udp_transport/socket/winsock_support.h"
#include "udp_transport/udp_transport_impl.h"

namespace kavrel {
namespace {

// Keeps the destination and turns a send request into a datagram on the right socket. SendPacket()
// and SendRTCPPacket() use the stored destination and go through SendToDestination(), which opens
// a socket if there is none. SendRaw() and the SendRTPPacketTo() and SendRTCPPacketTo() overloads
// build an address for the single call and go straight to SendTo(), so they need a socket that is
// already open. All paths run under the main lock, which protects the destination and keeps the
// socket from being closed during the call.
constexpr int kMulticastTimeToLive = 64;

}  // namespace

int32_t UdpTransportImpl::InitializeSendSockets(const char* ipAddr, uint16_t rtpPort,
                                                uint16_t rtcpPort) {
  TraceCall("InitializeSendSockets");
  ScopedLock lock(*_lock);
  // A given address must parse; a null one needs an address from an earlier call.
  if (!(ipAddr != nullptr ? SetDestinationIp(ipAddr) : _destination.ip.IsSet())) {
    // Clearing the ports makes SendToDestination() refuse to send, so a failed call can't go on
    // sending to the earlier destination.
    _destination.ports = {};
    return Fail(kUdpIpAddressInvalid);
  }
  _destination.ports = MakePortPair(rtpPort, rtcpPort);

  if (_ipV6 && _qos.enabled) {
    _trace.Warning("QOS is enabled but will be ignored since IPv6 is enabled");
  }
  // IPv4 multicast leaves with a time to live of 1 by default, which keeps it on the local
  // network, so the limit is raised before the first packet.
  return _destination.ip.address.IsIpV4Multicast() ? SetMulticastTimeToLive() : 0;
}

int32_t UdpTransportImpl::SetSendIP(const char* ipaddr) {
  TraceCall("SetSendIP");
  ScopedLock lock(*_lock);
  return SetDestinationIp(ipaddr) ? kUdpNoError : kUdpIpAddressInvalid;
}

int32_t UdpTransportImpl::SetSendPorts(uint16_t rtpPort, uint16_t rtcpPort) {
  // Neither parses nor opens anything, so it can come before or after SetSendIP(). Sending works
  // once both an address and a port are there.
  TraceCall("SetSendPorts");
  ScopedLock lock(*_lock);
  _destination.ports = MakePortPair(rtpPort, rtcpPort);
  return 0;
}

bool UdpTransportImpl::SetDestinationIp(const char* text) {
  const std::optional<NamedIp> ip = ParseIp(text);
  if (!ip) return false;
  // Address and text are replaced together, and the ports are kept.
  _destination.ip = *ip;
  _ipVersionFixed = true;
  return true;
}

int32_t UdpTransportImpl::SetMulticastTimeToLive() {
  if (!HasSendSocket(kRtpPacket) || !HasSendSocket(kRtcpPacket)) return Fail(kUdpSocketInvalid);
  for (const PacketKind kind : kPacketKinds) {
    if (!SendSocket(kind)->SetSockopt(IPPROTO_IP, IP_MULTICAST_TTL, &kMulticastTimeToLive,
                                      sizeof(kMulticastTimeToLive))) {
      _trace.Error("setsockopt for multicast error on %s socket", PacketKindName(kind));
      Retire(_receiveSockets[kRtpPacket]);
      return Fail(kUdpMulticastError);
    }
  }
  return 0;
}

int UdpTransportImpl::SendPacket(int /*channel*/, const void* data, int length) {
  // Traced at stream level because this runs for each packet; the setup calls use the default
  // level.
  TraceCall("SendPacket", kTraceStream);
  ScopedLock lock(*_lock);
  return SendToDestination(kRtpPacket, data, length);
}

int UdpTransportImpl::SendRTCPPacket(int /*channel*/, const void* data, int length) {
  TraceCall("SendRTCPPacket", kTraceStream);
  ScopedLock lock(*_lock);
  return SendToDestination(kRtcpPacket, data, length);
}

int32_t UdpTransportImpl::SendRaw(const int8_t* data, uint32_t length, int32_t isRTCP,
                                  uint16_t portnr, const char* ip) {
  TraceCall("SendRaw");
  ScopedLock lock(*_lock);
  const PacketKind kind = isRTCP != 0 ? kRtcpPacket : kRtpPacket;
  // The optional is empty only when a given text can't be parsed. A destination that was never set
  // arrives here as an address without a family, and SendTo() rejects it.
  const std::optional<SocketAddress> address =
      ip != nullptr ? SocketAddress::Parse(ip, _ipV6) : _destination.ip.address;
  if (!address) return Fail(kUdpIpAddressInvalid);
  // The port falls back separately from the address, by packet kind: with portnr 0 and isRTCP 1
  // the RTCP port of the destination is used.
  return SendTo(kind, data, static_cast<int32_t>(length),
                address->WithPort(portnr != 0 ? portnr : _destination.ports[kind]));
}

int32_t UdpTransportImpl::SendRTPPacketTo(const int8_t* data, uint32_t length, uint16_t rtpPort) {
  // Held here already to read the destination address; the overload called below enters it a
  // second time.
  ScopedLock lock(*_lock);
  return SendRTPPacketTo(data, length, _destination.ip.address.WithPort(rtpPort));
}

int32_t UdpTransportImpl::SendRTPPacketTo(const int8_t* data, uint32_t length,
                                          const SocketAddress& to) {
  TraceCall("SendRTPPacketTo");
  ScopedLock lock(*_lock);
  return SendTo(kRtpPacket, data, static_cast<int32_t>(length), to);
}

int32_t UdpTransportImpl::SendRTCPPacketTo(const int8_t* data, uint32_t length, uint16_t rtcpPort) {
  // Covers the read of the destination address, as in the RTP overload.
  ScopedLock lock(*_lock);
  return SendRTCPPacketTo(data, length, _destination.ip.address.WithPort(rtcpPort));
}

int32_t UdpTransportImpl::SendRTCPPacketTo(const int8_t* data, uint32_t length,
                                           const SocketAddress& to) {
  TraceCall("SendRTCPPacketTo");
  ScopedLock lock(*_lock);
  return SendTo(kRtcpPacket, data, static_cast<int32_t>(length), to);
}

int32_t UdpTransportImpl::SendToDestination(PacketKind kind, const void* data, int32_t length) {
  // An incomplete destination is refused before any socket is created, so sending too early leaves
  // no socket behind.
  if (!_destination.ip.IsSet() || _destination.ports[kind] == 0) return -1;
  // Only the kind being sent is opened, so sending RTP alone does not create an RTCP socket.
  if (SendSocket(kind) == nullptr && !OpenSocketForSending(kind)) return -1;
  return SendTo(kind, data, length, _destination.Address(kind));
}

// Takes the destination's port number, so that the call is symmetric (RFC 4961).
bool UdpTransportImpl::OpenSocketForSending(PacketKind kind) {
  _trace.StateInfo("Creating %s socket since no receive or source socket is configured",
                   PacketKindName(kind));
  // Binds to any address of the current IP version. With RTP sent to port 5004 the local RTP port
  // becomes 5004 too, and the local RTCP port is left as it was.
  _local.ip = AnyIp();
  _local.ports[kind] = _destination.ports[kind];
  // Opened as a receive socket, so that it can also take the answers once StartReceiving() is
  // called.
  const ErrorCode error = OpenReceiveSocket(kind, /*disableGqos=*/false);
  if (error == kUdpNoError) return true;

  Fail(error, kind == kRtpPacket ? "SendPacket() failed to bind RTP socket"
                                 : "SendRTCPPacket() failed to bind RTCP socket");
  // The socket that failed to bind is still in its slot. If it stayed there, the next send would
  // find it and use it instead of trying again.
  CloseReceiveSockets();
  return false;
}

int32_t UdpTransportImpl::SendTo(PacketKind kind, const void* data, int32_t length,
                                 const SocketAddress& to) {
  UdpSocketWrapper* const socket = SendSocket(kind);
  // A missing socket or an address without a family gives -1 with no trace and no error code.
  // Otherwise the result is that of the socket.
  if (socket == nullptr || to.family == SocketAddress::Family::kNone) return -1;
  return socket->SendTo(static_cast<const int8_t*>(data), length, to);
}

}  // namespace kavrel
