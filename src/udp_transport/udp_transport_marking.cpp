// The operations of UdpTransportImpl that mark its traffic: Windows QoS, DSCP and 802.1p priority.

#include <algorithm>
#include <limits>

#include "udp_transport/socket/winsock_support.h"
#include "udp_transport/udp_transport_impl.h"

namespace kavrel {
namespace {

// Applies three kinds of marking to the RTP and RTCP send sockets: a QoS flow with a traffic
// shape, a DSCP, or an 802.1p priority. The sockets must exist before any of them is turned on.
// QoS excludes the other two: enabling it checks _marking, while SetToS() and SetPCP() check _qos.
// Marks belong to sockets, so opening a new pair clears _marking. A DSCP is set either by socket
// option or by traffic control, and on Windows XP the first way can mean replacing the sockets.
constexpr int32_t kMaxDscp = 63;
constexpr int32_t kMaxPcp = 7;
constexpr int kDscpShift = 2;  // The DSCP is the upper six bits of the ToS byte (RFC 2474).

// Passed with an empty shape by DisableQos() to withdraw the flow from a socket.
constexpr int32_t kServiceTypeNoTraffic = 0;
constexpr int32_t kMinPolicedBytes = 12;  // An RTP header.
constexpr int32_t kMaxSduBytes = 1500;
// 1000 bits divided by 8, to turn kilobits per second into bytes per second.
constexpr int32_t kBytesPerKilobit = 125;

// Fills in the packet size limits, which are the same for all shapes here, so that callers give
// just the rates and the bucket.
constexpr TrafficShape Shape(int32_t tokenRate, int32_t bucketSize, int32_t peakBandwidth) {
  return {tokenRate, bucketSize, peakBandwidth, kMinPolicedBytes, kMaxSduBytes};
}

TrafficShape RtpShape(bool audio, uint32_t maxBitrateKbps) {
  // Without a bitrate a fixed shape is used. The audio rate of 30000 bytes per second is 240
  // kbit/s.
  if (maxBitrateKbps == 0) return audio ? Shape(30000, 2000, 30000) : Shape(1280000, 32000, 256000);

  // The largest bitrate for which the doubled video rate still fits in int32_t: 2147483647 / 250
  // is 8589934, and 2 * 8589934 * 125 is 2147483500. Higher requests are clamped, not refused.
  constexpr uint32_t kLargestKbps = std::numeric_limits<int32_t>::max() / (2 * kBytesPerKilobit);
  const auto kbps = static_cast<int32_t>(std::min(maxBitrateKbps, kLargestKbps));
  const int32_t bytesPerSecond = kbps * kBytesPerKilobit;
  // At 64 kbit/s audio gets 8000 bytes per second and a bucket of 512 bytes, which is 64 ms of
  // traffic. At 1000 kbit/s video gets a token rate of 250000, a bucket of 31000 bytes and a peak
  // of 125000.
  return audio ? Shape(bytesPerSecond, 8 * kbps, bytesPerSecond)
               : Shape(2 * bytesPerSecond, 31 * kbps, bytesPerSecond);
}

// Fixed rates, independent of the media bitrate.
constexpr TrafficShape RtcpShape(bool audio) {
  return audio ? Shape(200, 200, 400) : Shape(5000, 100, 10000);
}

}  // namespace

int32_t UdpTransportImpl::SetQoS(bool QoS, int32_t serviceType, uint32_t maxBitrate,
                                 int32_t overrideDSCP, bool audio) {
  TraceCall("SetQoS");
  ScopedLock lock(*_lock);
  return QoS ? EnableQos(serviceType, maxBitrate, overrideDSCP, audio) : DisableQos();
}

int32_t UdpTransportImpl::QoS(bool& QoS, int32_t& serviceType, int32_t& overrideDSCP) const {
  TraceCall("QoS");
  ScopedLock lock(*_lock);
  QoS = _qos.enabled;
  serviceType = _qos.serviceType;
  overrideDSCP = _qos.overrideDscp;
  return 0;
}

int32_t UdpTransportImpl::EnableQos(int32_t serviceType, uint32_t maxBitrate, int32_t overrideDscp,
                                    bool audio) {
  // The order matters: the state checks come first, and the socket check guarantees that the
  // SendSocket() results below can be dereferenced.
  if (CheckQosAllowed(overrideDscp) != 0 || CheckQosSockets() != 0) return -1;

  const char* const medium = audio ? "audio" : "video";
  if (maxBitrate != 0) {
    _trace.StateInfo("Enable QOS for %s with max bitrate:%u", medium, maxBitrate);
  } else {
    _trace.StateInfo("Enable QOS for %s with default max bitrate", medium);
  }
  // RTP goes first because its result decides the call. On failure _qos is left alone, so QoS()
  // reports the earlier state.
  if (!SendSocket(kRtpPacket)
           ->SetQos(serviceType, RtpShape(audio, maxBitrate), _destination.Address(kRtpPacket),
                    overrideDscp)) {
    return Fail(kUdpQosError, "QOS failed on the RTP socket");
  }
  // The media is marked, so the call succeeds whatever becomes of the reports.
  if (!SendSocket(kRtcpPacket)
           ->SetQos(serviceType, RtcpShape(audio), _destination.Address(kRtcpPacket),
                    audio ? overrideDscp : _qos.overrideDscp)) {
    _trace.Warning("QOS failed on the RTCP socket");
    _lastError = kUdpQosError;
  }
  // Written after both attempts, so that a failed RTP reservation never shows up as enabled.
  _qos = {.enabled = true, .serviceType = serviceType, .overrideDscp = overrideDscp};
  return 0;
}

int32_t UdpTransportImpl::DisableQos() {
  // Turning off what is not on succeeds, even without sockets.
  if (!_qos.enabled) return 0;
  if (CheckQosSockets() != 0) return -1;

  const auto release = [this](PacketKind kind) {
    return SendSocket(kind)->SetQos(kServiceTypeNoTraffic, TrafficShape{},
                                    _destination.Address(kind), _qos.overrideDscp);
  };
  // The flag stays set if RTP can't be released, so the caller can try again. An RTCP failure is
  // only noted in _lastError, as in EnableQos().
  if (!release(kRtpPacket)) return Fail(kUdpQosError);
  if (!release(kRtcpPacket)) _lastError = kUdpQosError;
  _qos.enabled = false;
  return 0;
}

int32_t UdpTransportImpl::CheckQosAllowed(int32_t overrideDscp) {
  if (_ipV6) return Fail(kUdpQosError, "QOS is enabled but will be ignored since IPv6 is enabled");
  if (_marking.dscp != 0) {
    return Fail(kUdpQosError, "TOS already enabled, can't use TOS and QoS at the same time");
  }
  if (_marking.pcp != 0) {
    return Fail(kUdpQosError, "PCP already enabled, can't use PCP and QoS at the same time");
  }
  if (_destination.ports[kRtpPacket] == 0) {
    return _trace.Fail(
        "QOS is enabled but not started since we have not yet configured the send destination");
  }
  // An override can't be introduced while QoS runs without one. Disable QoS first, then enable it
  // with the override.
  if (_qos.enabled && _qos.overrideDscp == 0 && overrideDscp != 0) {
    return _trace.Fail("QOS is already enabled and overrideDSCP differs, not allowed");
  }
  return 0;
}

// Being const, this can't record an error code: a missing socket is traced and LastError() stays
// as it was.
int32_t UdpTransportImpl::CheckQosSockets() const {
  for (const PacketKind kind : kPacketKinds) {
    if (!HasSendSocket(kind)) {
      return _trace.Fail(
          "QOS is enabled but not started since we have not yet created the %s socket",
          PacketKindName(kind));
    }
  }
  return 0;
}

int32_t UdpTransportImpl::SetToS(int32_t DSCP, bool useSetSockOpt) {
  TraceCall("SetToS");
  // A SetupLock and not a plain lock, because SetDscpBySocketOption() may retire sockets that have
  // to be waited for afterwards.
  const SetupLock lock(*this);
  if (_qos.enabled) return Fail(kUdpQosError, "QoS already enabled");
  if (DSCP < 0 || DSCP > kMaxDscp) return Fail(kUdpTosInvalid, "Invalid DSCP");
  // After SetToS(46, true), a call of SetToS(10, false) is refused until SetToS(0, true) has
  // removed the mark. With dscp at 0 either method is accepted.
  if (_marking.dscp != 0 && useSetSockOpt != _marking.dscpBySocketOption) {
    return Fail(kUdpTosInvalid, "Can't switch SetSockOpt method without disabling TOS first");
  }
  if (!HasSendSocket(kRtpPacket) || !HasSendSocket(kRtcpPacket)) return Fail(kUdpSocketInvalid);

  if ((useSetSockOpt ? SetDscpBySocketOption(DSCP) : SetDscpByTrafficControl(DSCP)) != 0) return -1;
  // Set after the helper has run, since reopening the sockets inside it resets _marking.
  _marking.dscp = DSCP;
  _marking.dscpBySocketOption = useSetSockOpt;
  return 0;
}

int32_t UdpTransportImpl::ToS(int32_t& DSCP, bool& useSetSockOpt) const {
  TraceCall("ToS");
  ScopedLock lock(*_lock);
  DSCP = _marking.dscp;
  useSetSockOpt = _marking.dscpBySocketOption;
  return 0;
}

// Reopens the sockets on XP only for the first use of this method. Once dscpBySocketOption is set
// the sockets are already without QoS, and a further DSCP can be set on them directly.
int32_t UdpTransportImpl::SetDscpBySocketOption(int32_t dscp) {
  // Windows XP ignores the option on a QoS-capable socket.
  if (!_marking.dscpBySocketOption && WindowsVersion::Current().IsXp() &&
      ReopenSocketsWithoutQos() != 0) {
    return -1;
  }
  _trace.Debug("Setting TOS using SetSockopt");
  // The low two bits of the byte stay 0. DSCP 46 becomes 184.
  const int tos = dscp << kDscpShift;
  if (!SendSocket(kRtpPacket)->SetSockopt(IPPROTO_IP, IP_TOS, &tos, sizeof(tos))) {
    return Fail(kUdpTosInvalid, "Could not SetSockopt tos value on RTP socket");
  }
  if (!SendSocket(kRtcpPacket)->SetSockopt(IPPROTO_IP, IP_TOS, &tos, sizeof(tos))) {
    return Fail(kUdpTosInvalid, "Could not sSetSockopt tos value on RTCP socket");
  }
  return 0;
}

// Replaces the pair that is used for sending, source sockets if there are any and receive sockets
// otherwise. SetToS() has checked that both kinds have a send socket, so without a source socket
// the RTP receive socket exists.
int32_t UdpTransportImpl::ReopenSocketsWithoutQos() {
  if (_sourceSockets[kRtpPacket]) {
    CloseSourceSockets();
    return OpenSourceSockets(/*disableGqos=*/true);
  }
  // Both values are read before closing, which clears _receiving and empties the slots.
  const bool wasReceiving = _receiving;
  const uint32_t buffers = _receiveSockets[kRtpPacket]->ReceiveBuffers();
  if (wasReceiving && StopReceiving() != 0) return -1;
  CloseReceiveSockets();
  if (OpenReceiveSockets(/*disableGqos=*/true) != 0) return -1;
  // Restarts with the same number of RTP buffers, so that a caller who was receiving notices no
  // change.
  return wasReceiving ? StartReceiving(buffers) : 0;
}

int32_t UdpTransportImpl::SetDscpByTrafficControl(int32_t dscp) {
  _trace.Debug("Setting TOS NOT using SetSockopt");
  // SetTOS() takes the DSCP itself, without the shift that the socket option needs.
  for (const PacketKind kind : kPacketKinds) {
    if (SendSocket(kind)->SetTOS(dscp) != 0) {
      _trace.Error("Could not set tos value on %s socket", PacketKindName(kind));
      return Fail(kUdpTosError);
    }
  }
  return 0;
}

int32_t UdpTransportImpl::SetPCP(int32_t PCP) {
  TraceCall("SetPCP");
  // A plain lock is enough, since no socket is replaced here.
  ScopedLock lock(*_lock);
  if (_qos.enabled) return Fail(kUdpQosError, "QoS already enabled");
  if (PCP < 0 || PCP > kMaxPcp) return Fail(kUdpPcpError, "Invalid PCP");
  if (!HasSendSocket(kRtpPacket) || !HasSendSocket(kRtcpPacket)) return Fail(kUdpSocketInvalid);

  for (const PacketKind kind : kPacketKinds) {
    if (SendSocket(kind)->SetPCP(PCP) != 0) {
      _trace.Error("Could not set PCP value on %s socket", PacketKindName(kind));
      return Fail(kUdpPcpError);
    }
  }
  _marking.pcp = PCP;
  return 0;
}

int32_t UdpTransportImpl::PCP(int32_t& PCP) const {
  TraceCall("PCP");
  ScopedLock lock(*_lock);
  PCP = _marking.pcp;
  return 0;
}

}  // namespace kavrel
