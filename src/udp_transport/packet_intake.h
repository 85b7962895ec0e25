// The receive path of a UDP transport: filters each datagram by its sender, remembers who was
// accepted last, and hands the datagram to the registered receiver.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/callback_slot.h"
#include "platform/critical_section.h"
#include "platform/rw_lock.h"
#include "platform/trace.h"
#include "udp_transport/socket_address.h"

namespace kavrel {

class UdpPacketReceiver;

/// The two packet streams of a transport, usable as an index.
enum PacketKind : uint8_t { kRtpPacket, kRtcpPacket };

inline constexpr std::array<PacketKind, 2> kPacketKinds = {kRtpPacket, kRtcpPacket};

constexpr const char* PacketKindName(PacketKind kind) {
  return kind == kRtpPacket ? "RTP" : "RTCP";
}

/// An RTP and an RTCP port, indexed by PacketKind.
using PortPair = std::array<uint16_t, 2>;

/// Socket workers call Deliver(); any thread may call the rest. The filter lock and the receiver's
/// slot are never held together by this class, and the receiver runs under its slot's lock only.
class PacketIntake {
 public:
  struct LastSender {
    IpText ip{};
    PortPair ports{};
  };

  explicit PacketIntake(const Tracer& trace) : _trace(trace) {}

  void Deliver(PacketKind kind, std::span<const int8_t> packet, const SocketAddress& from);

  /// Waits for a running delivery to the previous receiver.
  void SetReceiver(UdpPacketReceiver* receiver);

  /// An address of no family removes the filter.
  void SetIpFilter(const SocketAddress& filter);
  SocketAddress IpFilter() const;
  void SetPortFilter(PortPair ports);
  PortPair PortFilter() const;
  LastSender LastAcceptedSender() const;

  /// SocketAddress::IpAsText() that remembers its last answer: a call's packets share one sender.
  [[nodiscard]] std::optional<IpText> CachedIpText(const SocketAddress& address);

 private:
  struct Sender {
    IpText ip{};
    uint16_t port = 0;
  };

  [[nodiscard]] std::optional<Sender> Admit(PacketKind kind, const SocketAddress& from);
  bool PassesIpFilter(const SocketAddress& from) const;

  const Tracer& _trace;

  const std::unique_ptr<CriticalSection> _filterLock = CriticalSection::Create();
  SocketAddress _ipFilter;
  PortPair _portFilter{};  ///< 0 accepts any port.
  LastSender _lastSender;

  const std::unique_ptr<RWLock> _cacheLock = RWLock::Create();
  SocketAddress _cachedAddress;
  std::optional<IpText> _cachedText;

  CallbackSlot<UdpPacketReceiver> _receiver;
};

}  // namespace kavrel
