// A channel's sockets, filters and packet marking, with the UDP transport's errors translated.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/channel/channel_core.h"

namespace kavrel::engine {

/// Address buffers have kIpAddressTextSize characters. An RTCP port of 0 is the RTP port + 1.
class NetworkSettings : private ChannelPart {
 public:
  NetworkSettings(const ChannelLog& log, const ChannelState& state, UdpTransport& udp,
                  UdpPacketReceiver& receiver)
      : ChannelPart(log), _state(state), _udp(udp), _receiver(receiver) {}

  int SetLocalReceiver(uint16_t port, uint16_t rtcpPort, const char* ipAddr,
                       const char* multicastIpAddr);
  int GetLocalReceiver(int& port, int& rtcpPort, char* ipAddr) const;
  /// `sourcePort` may be kDefaultPort.
  int SetSendDestination(uint16_t port, const char* ipAddr, int sourcePort, uint16_t rtcpPort);
  int GetSendDestination(int& port, char* ipAddr, int& sourcePort, int& rtcpPort) const;
  bool HasSendDestination() const { return _udp.SendSocketsInitialized(); }
  int GetSourceInfo(int& rtpPort, int& rtcpPort, char* ipAddr) const;

  int EnableIPv6();
  bool IPv6IsEnabled() const;

  int SetSourceFilter(uint16_t rtpPort, uint16_t rtcpPort, const char* ipAddr);
  int GetSourceFilter(int& rtpPort, int& rtcpPort, char* ipAddr) const;

  int SetSendTOS(int dscp, int priority, bool useSetSockopt);
  int GetSendTOS(int& dscp, int& priority, bool& useSetSockopt) const;
  int SetSendGQoS(bool enable, int serviceType, int overrideDscp);
  int GetSendGQoS(bool& enabled, int& serviceType, int& overrideDscp) const;

 private:
  struct Failure {
    EngineError error;
    const char* why;
  };
  struct Translation {
    UdpTransport::ErrorCode cause;
    Failure failure;
  };

  int SetSourcePort(uint16_t sourcePort);
  int FailForExternalTransport(const char* operation) const;
  /// Records the failure that matches the transport's last error, and returns -1.
  int FailForTransportError(const char* operation, std::initializer_list<Translation> known,
                            Failure otherwise) const;

  const ChannelState& _state;
  UdpTransport& _udp;
  UdpPacketReceiver& _receiver;
};

}  // namespace kavrel::engine
