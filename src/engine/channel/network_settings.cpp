#include "engine/channel/network_settings.h"

#include <algorithm>
#include <array>

#include "orvane/network.h"

namespace kavrel::engine {
namespace {

using Udp = UdpTransport;
static_assert(Udp::kIpTextSize == kIpAddressTextSize);

constexpr std::array kServiceTypes = {kGqosBestEffort, kGqosControlledLoad, kGqosGuaranteed,
                                      kGqosQualitative};

}  // namespace

NetworkSettings::NetworkSettings(const ChannelLog& log, const ChannelState& state,
                                 UdpTransport& udp, UdpPacketReceiver& receiver)
    : ChannelPart(log), _state(state), _udp(udp), _receiver(receiver) {}

int NetworkSettings::FailForExternalTransport(const char* operation) const {
  return _statistics.Fail(ORV_EXTERNAL_TRANSPORT_ENABLED, "%s() conflict with external transport",
                          operation);
}

int NetworkSettings::FailForTransportError(const char* operation,
                                           std::initializer_list<Translation> known,
                                           Failure otherwise, CauseLine causeLine) const {
  const Udp::ErrorCode cause = _udp.LastError();
  const auto* const match = std::ranges::find(known, cause, &Translation::cause);
  const Failure failure = match == known.end() ? otherwise : match->failure;
  _statistics.Fail(failure.error, "%s() %s", operation, failure.why);
  switch (causeLine) {
    case CauseLine::kSockets: return _trace.Fail("UdpTransport::LastError() => %d", cause);
    case CauseLine::kSettings:
      return _trace.Fail(kTraceDebugInfo, "UdpTransport::LastError() => %d", cause);
    case CauseLine::kTos: return _trace.Fail("UdpTransport =>  lastError = %d", cause);
    case CauseLine::kQos: return _trace.Fail("UdpTransport() => lastError = %d", cause);
  }
  return -1;
}

int NetworkSettings::SetLocalReceiver(uint16_t port, uint16_t rtcpPort, const char* ipAddr,
                                      const char* multicastIpAddr) {
  TraceEntry("SetLocalReceiver");
  if (_state.externalTransport) return FailForExternalTransport("SetLocalReceiver");
  if (_state.sending) {
    return _statistics.Fail(ORV_ALREADY_SENDING, "SetLocalReceiver() already sending");
  }
  if (_state.receiving) {
    return _statistics.Fail(ORV_ALREADY_RECEIVING, "SetLocalReceiver() already receiving");
  }
  if (_udp.InitializeReceiveSockets(&_receiver, port, ipAddr, multicastIpAddr, rtcpPort) == 0) {
    return 0;
  }
  return FailForTransportError(
      "SetLocalReceiver",
      {{Udp::kUdpBindFailed, {ORV_BINDING_FAILED, "binding failed"}},
       {Udp::kUdpIpAddressInvalid, {ORV_INVALID_IP_ADDRESS, "invalid IP address"}},
       {Udp::kUdpSocketInvalid, {ORV_SOCKET_ERROR, "invalid socket"}},
       {Udp::kUdpPortInvalid, {ORV_INVALID_PORT, "invalid port"}}},
      {ORV_SOCKET_ERROR, "undefined socket error"}, CauseLine::kSockets);
}

int NetworkSettings::GetLocalReceiver(int& port, int& rtcpPort, char* ipAddr) const {
  TraceEntry("GetLocalReceiver");
  if (_state.externalTransport) return FailForExternalTransport("GetLocalReceiver");
  uint16_t rtp = 0;
  uint16_t rtcp = 0;
  if (_udp.ReceiveSocketInformation(ipAddr, rtp, rtcp, nullptr) != 0) {
    return _statistics.Fail(ORV_SOCKET_INFO_ERROR,
                            "GetLocalReceiver() unable to retrieve socket information");
  }
  port = rtp;
  rtcpPort = rtcp;
  return 0;
}

int NetworkSettings::SetSendDestination(uint16_t port, const char* ipAddr, int sourcePort,
                                        uint16_t rtcpPort) {
  TraceEntry("SetSendDestination");
  if (_state.externalTransport) return FailForExternalTransport("SetSendDestination");
  if (_udp.InitializeSendSockets(ipAddr, port, rtcpPort) != 0) {
    return FailForTransportError(
        "SetSendDestination",
        {{Udp::kUdpIpAddressInvalid, {ORV_INVALID_IP_ADDRESS, "invalid IP address 1"}},
         {Udp::kUdpSocketInvalid, {ORV_SOCKET_ERROR, "invalid socket 1"}},
         {Udp::kUdpMulticastError, {ORV_INVALID_MULTICAST_ADDRESS, "invalid multicast address"}},
         {Udp::kUdpQosError, {ORV_QOS_ERROR, "failed to set QoS"}}},
        {ORV_SOCKET_ERROR, "undefined socket error 1"}, CauseLine::kSockets);
  }
  return sourcePort == kDefaultPort ? 0 : SetSourcePort(static_cast<uint16_t>(sourcePort));
}

int NetworkSettings::SetSourcePort(uint16_t sourcePort) {
  uint16_t localRtpPort = 0;
  uint16_t localRtcpPort = 0;
  if (_udp.ReceiveSocketInformation(nullptr, localRtpPort, localRtcpPort, nullptr) != 0) {
    return _statistics.Fail(ORV_SOCKET_INFO_ERROR,
                            "SetSendDestination() failed to retrieve socket information");
  }
  if (sourcePort == localRtpPort) {
    _trace.DebugInfo(
        "SetSendDestination() sourcePort equals the local receive port => no extra socket is "
        "created");
    return 0;
  }
  if (_udp.InitializeSourcePorts(sourcePort, static_cast<uint16_t>(sourcePort + 1)) != 0) {
    return FailForTransportError(
        "SetSendDestination",
        {{Udp::kUdpIpAddressInvalid, {ORV_INVALID_IP_ADDRESS, "invalid IP address 2"}},
         {Udp::kUdpSocketInvalid, {ORV_SOCKET_ERROR, "invalid socket 2"}}},
        {ORV_SOCKET_ERROR, "undefined socket error 2"}, CauseLine::kSockets);
  }
  _trace.DebugInfo(
      "SetSendDestination() extra local socket is created to facilitate unique source port");
  return 0;
}

int NetworkSettings::GetSendDestination(int& port, char* ipAddr, int& sourcePort,
                                        int& rtcpPort) const {
  TraceEntry("GetSendDestination");
  if (_state.externalTransport) return FailForExternalTransport("GetSendDestination");
  uint16_t rtp = 0;
  uint16_t rtcp = 0;
  _udp.SendSocketInformation(ipAddr, rtp, rtcp);
  port = rtp;
  rtcpPort = rtcp;
  _udp.SourcePorts(rtp, rtcp);
  sourcePort = rtp;
  return 0;
}

int NetworkSettings::GetSourceInfo(int& rtpPort, int& rtcpPort, char* ipAddr) const {
  TraceEntry("GetSourceInfo");
  uint16_t rtp = 0;
  uint16_t rtcp = 0;
  if (_udp.RemoteSocketInformation(ipAddr, rtp, rtcp) != 0) {
    return _statistics.Fail(ORV_TRANSPORT_MODULE_ERROR,
                            "GetSourceInfo() failed to retrieve remote socket information");
  }
  rtpPort = rtp;
  rtcpPort = rtcp;
  _trace.StateInfo("GetSourceInfo() => rtpPort=%d, rtcpPort=%d, ipAddr=%s", rtpPort, rtcpPort,
                   ipAddr);
  return 0;
}

int NetworkSettings::EnableIPv6() {
  TraceEntry("EnableIPv6");
  if (_udp.ReceiveSocketsInitialized() || _udp.SendSocketsInitialized()) {
    return _statistics.Fail(ORV_INVALID_OPERATION,
                            "EnableIPv6() socket layer is already initialized");
  }
  if (_udp.EnableIpV6() == 0) return 0;
  return FailForTransportError("EnableIPv6", {}, {ORV_SOCKET_ERROR, "failed to enable IPv6"},
                               CauseLine::kSettings);
}

bool NetworkSettings::IPv6IsEnabled() const {
  const bool enabled = _udp.IpV6Enabled();
  _trace.StateInfo("IPv6IsEnabled() => %d", enabled);
  return enabled;
}

int NetworkSettings::SetSourceFilter(uint16_t rtpPort, uint16_t rtcpPort, const char* ipAddr) {
  TraceEntry("SetSourceFilter");
  if (_udp.SetFilterPorts(rtpPort, rtcpPort) != 0) {
    return FailForTransportError("SetSourceFilter", {},
                                 {ORV_TRANSPORT_MODULE_ERROR, "failed to set filter ports"},
                                 CauseLine::kSettings);
  }
  if (_udp.SetFilterIP(ipAddr) != 0) {
    return FailForTransportError("SetSourceFilter", {},
                                 {ORV_INVALID_IP_ADDRESS, "failed to set filter IP address"},
                                 CauseLine::kSettings);
  }
  return 0;
}

int NetworkSettings::GetSourceFilter(int& rtpPort, int& rtcpPort, char* ipAddr) const {
  TraceEntry("GetSourceFilter");
  uint16_t rtp = 0;
  uint16_t rtcp = 0;
  if (_udp.FilterPorts(rtp, rtcp) != 0) {
    _statistics.Warn(ORV_TRANSPORT_MODULE_ERROR,
                     "GetSourceFilter() failed to retrieve filter ports");
  }
  if (_udp.FilterIP(ipAddr) != 0) ipAddr[0] = '\0';
  rtpPort = rtp;
  rtcpPort = rtcp;
  _trace.StateInfo("GetSourceFilter() => rtpPort=%d, rtcpPort=%d, ipAddr=%s", rtpPort, rtcpPort,
                   ipAddr);
  return 0;
}

int NetworkSettings::SetSendTOS(int dscp, int priority, bool useSetSockopt) {
  _trace.DebugInfo("Channel::SetSendTOS(DSCP=%d, useSetSockopt=%d)", dscp, useSetSockopt);
  if (_udp.SetToS(dscp, useSetSockopt) != 0) {
    return FailForTransportError("SetSendTOS",
                                 {{Udp::kUdpSocketInvalid, {ORV_SOCKET_ERROR, "invalid Socket"}},
                                  {Udp::kUdpTosInvalid, {ORV_INVALID_TOS, "invalid TOS"}},
                                  {Udp::kUdpQosError, {ORV_GQOS_ERROR, "GQOS error"}}},
                                 {ORV_TOS_ERROR, "TOS error"}, CauseLine::kTos);
  }
  if (priority != kKeepPriority && _udp.SetPCP(priority) != 0) {
    return FailForTransportError("SetSendTOS",
                                 {{Udp::kUdpSocketInvalid, {ORV_SOCKET_ERROR, "invalid Socket"}},
                                  {Udp::kUdpQosError, {ORV_GQOS_ERROR, "GQOS conflict"}}},
                                 {ORV_TOS_ERROR, "PCP error"}, CauseLine::kTos);
  }
  return 0;
}

int NetworkSettings::GetSendTOS(int& dscp, int& priority, bool& useSetSockopt) const {
  _trace.DebugInfo("Channel::GetSendTOS(DSCP=?, useSetSockopt=?)");
  if (_udp.ToS(dscp, useSetSockopt) != 0) {
    return _statistics.Fail(ORV_TRANSPORT_MODULE_ERROR, "GetSendTOS() failed to get TOS info");
  }
  if (_udp.PCP(priority) != 0) {
    return _statistics.Fail(ORV_TRANSPORT_MODULE_ERROR, "GetSendTOS() failed to get PCP info");
  }
  _trace.StateInfo("GetSendTOS() => DSCP=%d, priority=%d, useSetSockopt=%d", dscp, priority,
                   useSetSockopt);
  return 0;
}

int NetworkSettings::SetSendGQoS(bool enable, int serviceType, int overrideDscp) {
  _trace.DebugInfo("Channel::SetSendGQoS(enable=%d, serviceType=%d, overrideDSCP=%d)", enable,
                   serviceType, overrideDscp);
  const auto fail = [&](EngineError error, const char* why) {
    return _statistics.Fail(error, "SetSendGQoS() %s", why);
  };
  if (!_udp.ReceiveSocketsInitialized()) {
    return fail(ORV_RECEIVE_SOCKETS_MISSING, "GQoS state must be set after sockets are created");
  }
  if (!_udp.SendSocketsInitialized()) {
    return fail(ORV_SEND_DESTINATION_MISSING,
                "GQoS state must be set after sending side is initialized");
  }
  if (enable && std::ranges::count(kServiceTypes, serviceType) == 0) {
    return fail(ORV_INVALID_ARGUMENT, "Invalid service type");
  }
  if (enable && (overrideDscp < 0 || overrideDscp > kMaxDscp)) {
    return fail(ORV_INVALID_ARGUMENT, "Invalid overrideDSCP value");
  }

  bool wasEnabled = false;
  int32_t oldServiceType = 0;
  int32_t oldOverride = 0;
  if (_udp.QoS(wasEnabled, oldServiceType, oldOverride) != 0) {
    return fail(ORV_TRANSPORT_MODULE_ERROR, "failed to get QOS info");
  }
  if (wasEnabled && oldOverride == 0 && overrideDscp != 0) {
    return fail(ORV_GQOS_ERROR, "QOS is already enabled and overrideDSCP differs, not allowed");
  }
  if (_udp.SetQoS(enable, serviceType, /*maxBitrate=*/0, overrideDscp, /*audio=*/true) == 0) {
    return 0;
  }
  return FailForTransportError("SetSendGQoS", {{Udp::kUdpQosError, {ORV_QOS_ERROR, "QOS error"}}},
                               {ORV_SOCKET_ERROR, "Socket error"}, CauseLine::kQos);
}

int NetworkSettings::GetSendGQoS(bool& enabled, int& serviceType, int& overrideDscp) const {
  _trace.DebugInfo("Channel::GetSendGQoS(enable=?, serviceType=?, overrideDSCP=?)");
  enabled = false;
  serviceType = 0;
  overrideDscp = 0;
  _udp.QoS(enabled, serviceType, overrideDscp);
  _trace.StateInfo("GetSendGQoS() => enabled=%d, serviceType=%d, overrideDSCP=%d", enabled,
                   serviceType, overrideDscp);
  return 0;
}

}  // namespace kavrel::engine
