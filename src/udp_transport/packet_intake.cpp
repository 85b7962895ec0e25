#include "udp_transport/packet_intake.h"

#include "udp_transport/udp_transport.h"

namespace kavrel {

void PacketIntake::Deliver(PacketKind kind, std::span<const int8_t> packet,
                           const SocketAddress& from) {
  const std::optional<Sender> sender = Admit(kind, from);
  if (!sender) return;

  _receiver.Call([&](UdpPacketReceiver& receiver) {
    _trace.Stream("Incoming %s packet from ip:%s port:%d", PacketKindName(kind), sender->ip.data(),
                  sender->port);
    const auto length = static_cast<int32_t>(packet.size());
    if (kind == kRtpPacket) {
      receiver.IncomingRTPPacket(packet.data(), length, sender->ip.data(), sender->port);
    } else {
      receiver.IncomingRTCPPacket(packet.data(), length, sender->ip.data(), sender->port);
    }
  });
}

std::optional<PacketIntake::Sender> PacketIntake::Admit(PacketKind kind,
                                                        const SocketAddress& from) {
  const char* const name = PacketKindName(kind);
  ScopedLock lock(*_filterLock);
  if (!PassesIpFilter(from)) {
    _trace.Stream("Incoming %s packet blocked by IP filter", name);
    return std::nullopt;
  }

  // RTCP is rare and comes from another port, so it would only evict the RTP sender.
  const std::optional<IpText> ip = kind == kRtpPacket ? CachedIpText(from) : from.IpAsText();
  if (!ip) {
    _trace.Error("UdpTransportImpl::Incoming%sFunction - Cannot get sender information", name);
  }
  const Sender sender = ip ? Sender{*ip, from.port} : Sender{};

  if (_portFilter[kind] != 0 && _portFilter[kind] != sender.port) {
    _trace.Stream("Incoming %s packet blocked by filter incoming from port:%d allowed port:%d",
                  name, sender.port, _portFilter[kind]);
    if (kind == kRtpPacket) _lastSender.ip = {};
    return std::nullopt;
  }
  if (ip) _lastSender.ip = *ip;
  _lastSender.ports[kind] = sender.port;
  return sender;
}

bool PacketIntake::PassesIpFilter(const SocketAddress& from) const {
  if (from.family == SocketAddress::Family::kNone) {
    _trace.Error("UdpTransportImpl::FilterIPAddress() unknown address family");
    return false;
  }
  return _ipFilter.HasZeroIp() || _ipFilter.HasSameIp(from);
}

std::optional<IpText> PacketIntake::CachedIpText(const SocketAddress& address) {
  {
    ScopedSharedLock lock(*_cacheLock);
    if (_cachedText && address == _cachedAddress) return _cachedText;
  }
  ScopedExclusiveLock lock(*_cacheLock);
  _cachedAddress = address;
  _cachedText = address.IpAsText();
  return _cachedText;
}

void PacketIntake::SetReceiver(UdpPacketReceiver* receiver) { _receiver.Set(receiver); }

void PacketIntake::SetIpFilter(const SocketAddress& filter) {
  ScopedLock lock(*_filterLock);
  _ipFilter = filter;
}

SocketAddress PacketIntake::IpFilter() const {
  ScopedLock lock(*_filterLock);
  return _ipFilter;
}

void PacketIntake::SetPortFilter(PortPair ports) {
  ScopedLock lock(*_filterLock);
  _portFilter = ports;
}

PortPair PacketIntake::PortFilter() const {
  ScopedLock lock(*_filterLock);
  return _portFilter;
}

PacketIntake::LastSender PacketIntake::LastAcceptedSender() const {
  ScopedLock lock(*_filterLock);
  return _lastSender;
}

}  // namespace kavrel
