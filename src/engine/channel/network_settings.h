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
                  UdpPacketReceiver& receiver);

  [[nodiscard]] int SetLocalReceiver(uint16_t port, uint16_t rtcpPort, const char* ipAddr,
                                     const char* multicastIpAddr);
  [[nodiscard]] int GetLocalReceiver(int& port, int& rtcpPort, char* ipAddr) const;
  /// `sourcePort` may be kDefaultPort.
  [[nodiscard]] int SetSendDestination(uint16_t port, const char* ipAddr, int sourcePort,
                                       uint16_t rtcpPort);
  [[nodiscard]] int GetSendDestination(int& port, char* ipAddr, int& sourcePort,
                                       int& rtcpPort) const;
  bool HasSendDestination() const { return _udp.SendSocketsInitialized(); }
  [[nodiscard]] int GetSourceInfo(int& rtpPort, int& rtcpPort, char* ipAddr) const;

  [[nodiscard]] int EnableIPv6();
  bool IPv6IsEnabled() const;

  [[nodiscard]] int SetSourceFilter(uint16_t rtpPort, uint16_t rtcpPort, const char* ipAddr);
  [[nodiscard]] int GetSourceFilter(int& rtpPort, int& rtcpPort, char* ipAddr) const;

  [[nodiscard]] int SetSendTOS(int dscp, int priority, bool useSetSockopt);
  [[nodiscard]] int GetSendTOS(int& dscp, int& priority, bool& useSetSockopt) const;
  [[nodiscard]] int SetSendGQoS(bool enable, int serviceType, int overrideDscp);
  [[nodiscard]] int GetSendGQoS(bool& enabled, int& serviceType, int& overrideDscp) const;

 private:
  struct Failure {
    EngineError error;
    const char* why;
  };
  struct Translation {
    UdpTransport::ErrorCode cause;
    Failure failure;
  };

  /// The line that gives the transport's own code after a failure.
  enum class CauseLine {
    kSockets,   ///< After setting up sockets, as an error.
    kSettings,  ///< After IPv6 or a filter, as debug information.
    kTos,       ///< After ToS or 802.1p marking.
    kQos,       ///< After GQoS.
  };

  [[nodiscard]] int SetSourcePort(uint16_t sourcePort);
  [[nodiscard]] int FailForExternalTransport(const char* operation) const;
  /// Records the failure that matches the transport's last error, traces that error and returns
  /// -1.
  [[nodiscard]] int FailForTransportError(const char* operation,
                                          std::initializer_list<Translation> known,
                                          Failure otherwise, CauseLine causeLine) const;

  const ChannelState& _state;
  UdpTransport& _udp;
  UdpPacketReceiver& _receiver;
};

}  // namespace kavrel::engine
