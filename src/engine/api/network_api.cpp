#include <array>
#include <cstdio>

#include "engine/api/interfaces.h"

namespace kavrel::engine {
namespace {

constexpr unsigned int kMinRtpBytes = 12;
constexpr unsigned int kMaxRtpBytes = 807;
constexpr unsigned int kMinRtcpBytes = 4;
constexpr unsigned int kMaxRtcpBytes = 65535;
constexpr int kMaxPriority = 7;

constexpr bool IsSupervisionPeriod(int seconds) { return InRange(seconds, 1, 150); }

bool WriteLocalIpV4(char* text) {
  uint32_t ip = 0;
  if (UdpTransport::LocalHostAddress(ip) != 0) return false;
  std::snprintf(text, kIpAddressTextSize, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF,
                (ip >> 8) & 0xFF, ip & 0xFF);
  return true;
}

bool WriteLocalIpV6(char* text) {
  std::array<uint8_t, 16> ip{};
  if (UdpTransport::LocalHostAddressIPV6(ip.data()) != 0) return false;
  int length = 0;
  for (size_t i = 0; i < ip.size(); i += 2) {
    length += std::snprintf(text + length, kIpAddressTextSize - length, "%s%.2x%.2x",
                            i == 0 ? "" : ":", ip[i], ip[i + 1]);
  }
  return true;
}

class OrvNetworkImpl final : public Api<OrvNetwork> {
 public:
  explicit OrvNetworkImpl(SharedData& shared) : Api(shared, "OrvNetworkImpl") {}

  int SetExternalTransport(int channel, Transport& transport) override {
    _trace.ApiCall("SetExternalTransport(channel=%d, transport=%p)", channel,
                   static_cast<void*>(&transport));
    return WithChannel(channel, "SetExternalTransport", [&](Channel& c) {
      return c.Packets().RegisterExternalTransport(transport);
    });
  }

  int DeRegisterExternalTransport(int channel) override {
    _trace.ApiCall("DeRegisterExternalTransport(channel=%d)", channel);
    return WithChannel(channel, "DeRegisterExternalTransport",
                       [&](Channel& c) { return c.Packets().DeRegisterExternalTransport(); });
  }

  int ReceivedRTPPacket(int channel, const void* data, unsigned int length) override {
    return Inject("ReceivedRTPPacket", channel, data, length,
                  InRange(length, kMinRtpBytes, kMaxRtpBytes), &ReceivePath::ReceivedRTPPacket);
  }

  int ReceivedRTCPPacket(int channel, const void* data, unsigned int length) override {
    return Inject("ReceivedRTCPPacket", channel, data, length,
                  InRange(length, kMinRtcpBytes, kMaxRtcpBytes), &ReceivePath::ReceivedRTCPPacket);
  }

  int GetSourceInfo(int channel, int& rtpPort, int& rtcpPort, char* ipAddr) override {
    _trace.ApiCall("GetSourceInfo(channel=%d, rtpPort=?, rtcpPort=?, ipAddr[]=?)", channel);
    constexpr const char* kCall = "GetSourceInfo";
    return WhenInitialized([&] {
      if (!ipAddr) return NoAddressBuffer(kCall);
      return OnSockets(channel, kCall, [&](NetworkSettings& n) {
        return n.GetSourceInfo(rtpPort, rtcpPort, ipAddr);
      });
    });
  }

  int GetLocalIP(char* ipAddr, bool ipv6) override {
    _trace.ApiCall("GetLocalIP(ipAddr[]=?, ipv6=%d)", ipv6);
    constexpr const char* kCall = "GetLocalIP";
    return WhenInitialized([&] {
      if (!ipAddr) return NoAddressBuffer(kCall);
      const OwnedUdpTransport keepsWinsockStarted = MakeUdpTransport(kNoTraceId);
      if (!keepsWinsockStarted)
        return Refuse(ORV_TRANSPORT_MODULE_ERROR, kCall, "failed to create socket module");
      if (!(ipv6 ? WriteLocalIpV6(ipAddr) : WriteLocalIpV4(ipAddr))) {
        return _statistics.Fail(ORV_INVALID_IP_ADDRESS,
                                "GetLocalIP() failed to retrieve local IP - %d", ipv6 ? 1 : 2);
      }
      _trace.StateInfo("GetLocalIP() => ipAddr=%s", ipAddr);
      return 0;
    });
  }

  int EnableIPv6(int channel) override {
    _trace.ApiCall("EnableIPv6(channel=%d)", channel);
    return WithSockets(channel, "EnableIPv6", [](NetworkSettings& n) { return n.EnableIPv6(); });
  }

  bool IPv6IsEnabled(int channel) override {
    _trace.ApiCall("IPv6IsEnabled(channel=%d)", channel);
    return WithSockets(channel, "IPv6IsEnabled",
                       [](NetworkSettings& n) { return n.IPv6IsEnabled() ? 1 : 0; }) == 1;
  }

  int SetSourceFilter(int channel, int rtpPort, int rtcpPort, const char* ipAddr) override {
    _trace.ApiCall("SetSourceFilter(channel=%d, rtpPort=%d, rtcpPort=%d, ipAddr=%.63s)", channel,
                   rtpPort, rtcpPort, Printable(ipAddr));
    constexpr const char* kCall = "SetSourceFilter";
    return WhenInitialized([&] {
      if (!IsPort(rtpPort)) return Refuse(ORV_INVALID_PORT, kCall, "invalid RTP port");
      if (!IsPort(rtcpPort)) return Refuse(ORV_INVALID_PORT, kCall, "invalid RTCP port");
      return OnSockets(channel, kCall, [&](NetworkSettings& n) {
        return n.SetSourceFilter(static_cast<uint16_t>(rtpPort), static_cast<uint16_t>(rtcpPort),
                                 ipAddr);
      });
    });
  }

  int GetSourceFilter(int channel, int& rtpPort, int& rtcpPort, char* ipAddr) override {
    _trace.ApiCall("GetSourceFilter(channel=%d, rtpPort=?, rtcpPort=?, ipAddr[]=?)", channel);
    constexpr const char* kCall = "GetSourceFilter";
    return WhenInitialized([&] {
      if (!ipAddr) return NoAddressBuffer(kCall);
      return OnSockets(channel, kCall, [&](NetworkSettings& n) {
        return n.GetSourceFilter(rtpPort, rtcpPort, ipAddr);
      });
    });
  }

  int SetSendTOS(int channel, int dscp, int priority, bool useSetSockopt) override {
    _trace.ApiCall("SetSendTOS(channel=%d, DSCP=%d, useSetSockopt=%d)", channel, dscp,
                   useSetSockopt);
    constexpr const char* kCall = "SetSendTOS";
    return WhenInitialized([&] {
      if (!InRange(dscp, 0, kMaxDscp))
        return Refuse(ORV_INVALID_ARGUMENT, kCall, "Invalid DSCP value");
      if (!InRange(priority, kKeepPriority, kMaxPriority)) {
        return Refuse(ORV_INVALID_ARGUMENT, kCall, "Invalid priority value");
      }
      if (priority != kKeepPriority && useSetSockopt) {
        return Refuse(ORV_INVALID_ARGUMENT, kCall, "priority and useSetSockopt conflict");
      }
      return OnSockets(channel, kCall, [&](NetworkSettings& n) {
        return n.SetSendTOS(dscp, priority, useSetSockopt);
      });
    });
  }

  int GetSendTOS(int channel, int& dscp, int& priority, bool& useSetSockopt) override {
    _trace.ApiCall("GetSendTOS(channel=%d)", channel);
    return WithSockets(channel, "GetSendTOS", [&](NetworkSettings& n) {
      return n.GetSendTOS(dscp, priority, useSetSockopt);
    });
  }

  int SetSendGQOS(int channel, bool enable, int serviceType, int overrideDscp) override {
    _trace.ApiCall("SetSendGQOS(channel=%d, enable=%d, serviceType=%d, overrideDSCP=%d)", channel,
                   enable, serviceType, overrideDscp);
    return WithSockets(channel, "SetSendGQOS", [&](NetworkSettings& n) {
      return n.SetSendGQoS(enable, serviceType, overrideDscp);
    });
  }

  int GetSendGQOS(int channel, bool& enabled, int& serviceType, int& overrideDscp) override {
    _trace.ApiCall("GetSendGQOS(channel=%d)", channel);
    return WithSockets(channel, "GetSendGQOS", [&](NetworkSettings& n) {
      return n.GetSendGQoS(enabled, serviceType, overrideDscp);
    });
  }

  int SetPacketTimeoutNotification(int channel, bool enable, int timeoutSeconds) override {
    _trace.ApiCall("SetPacketTimeoutNotification(channel=%d, enable=%d, timeoutSeconds=%d)",
                   channel, enable, timeoutSeconds);
    constexpr const char* kCall = "SetPacketTimeoutNotification";
    return WhenInitialized([&] {
      if (enable && !IsSupervisionPeriod(timeoutSeconds)) {
        return Refuse(ORV_INVALID_ARGUMENT, kCall, "invalid timeout size");
      }
      return OnChannel(channel, kCall, [&](Channel& c) {
        return c.Events().SetPacketTimeoutNotification(enable, timeoutSeconds);
      });
    });
  }

  int GetPacketTimeoutNotification(int channel, bool& enabled, int& timeoutSeconds) override {
    _trace.ApiCall("GetPacketTimeoutNotification(channel=%d, enabled=?, timeoutSeconds=?)",
                   channel);
    return WithChannel(channel, "GetPacketTimeoutNotification", [&](Channel& c) {
      return c.Events().GetPacketTimeoutNotification(enabled, timeoutSeconds);
    });
  }

  int RegisterDeadOrAliveObserver(int channel, OrvDeadOrAliveObserver& observer) override {
    _trace.ApiCall("RegisterDeadOrAliveObserver(channel=%d, observer=%p)", channel,
                   static_cast<void*>(&observer));
    return WithChannel(channel, "RegisterDeadOrAliveObserver", [&](Channel& c) {
      return c.Events().RegisterDeadOrAliveObserver(observer);
    });
  }

  int DeRegisterDeadOrAliveObserver(int channel) override {
    _trace.ApiCall("DeRegisterDeadOrAliveObserver(channel=%d)", channel);
    return WithChannel(channel, "DeRegisterDeadOrAliveObserver",
                       [&](Channel& c) { return c.Events().DeRegisterDeadOrAliveObserver(); });
  }

  int SetPeriodicDeadOrAliveStatus(int channel, bool enable, int sampleTimeSeconds) override {
    _trace.ApiCall("SetPeriodicDeadOrAliveStatus(channel=%d, enable=%d, sampleTimeSeconds=%d)",
                   channel, enable, sampleTimeSeconds);
    constexpr const char* kCall = "SetPeriodicDeadOrAliveStatus";
    return WhenInitialized([&] {
      if (enable && !IsSupervisionPeriod(sampleTimeSeconds)) {
        return Refuse(ORV_INVALID_ARGUMENT, kCall, "invalid sample time");
      }
      return OnChannel(channel, kCall, [&](Channel& c) {
        return c.Events().SetPeriodicDeadOrAliveStatus(enable, sampleTimeSeconds);
      });
    });
  }

  int GetPeriodicDeadOrAliveStatus(int channel, bool& enabled, int& sampleTimeSeconds) override {
    _trace.ApiCall("GetPeriodicDeadOrAliveStatus(channel=%d, enabled=?, sampleTimeSeconds=?)",
                   channel);
    return WithChannel(channel, "GetPeriodicDeadOrAliveStatus", [&](Channel& c) {
      return c.Events().GetPeriodicDeadOrAliveStatus(enabled, sampleTimeSeconds);
    });
  }

  int SendUDPPacket(int channel, const void* data, unsigned int length, int& transmittedBytes,
                    bool useRtcpSocket) override {
    _trace.ApiCall("SendUDPPacket(channel=%d, data=%p, length=%u, useRTCP=%d)", channel, data,
                   length, useRtcpSocket);
    constexpr const char* kCall = "SendUDPPacket";
    return WhenInitialized([&] {
      if (!data) return Refuse(ORV_INVALID_ARGUMENT, kCall, "invalid data buffer");
      if (length == 0) return Refuse(ORV_INVALID_PACKET_LENGTH, kCall, "invalid packet size");
      return OnChannel(channel, kCall, [&](Channel& c) {
        return c.Packets().SendUDPPacket(data, length, transmittedBytes, useRtcpSocket);
      });
    });
  }

 private:
  /// OnChannel for settings that mean nothing with an external transport.
  template <typename Action>
  int OnSockets(int channel, const char* call, Action&& action) const {
    return OnChannel(channel, call, [&](Channel& c) {
      if (!c.ExternalTransport()) return action(c.Network());
      return Refuse(ORV_EXTERNAL_TRANSPORT_ENABLED, call, "external transport is enabled");
    });
  }

  template <typename Action>
  int WithSockets(int channel, const char* call, Action&& action) const {
    return WhenInitialized([&] { return OnSockets(channel, call, action); });
  }

  int Inject(const char* call, int channel, const void* data, unsigned int length,
             bool lengthIsValid, void (ReceivePath::*receive)(const void*, int)) const {
    _trace.Stream("%s(channel=%d, length=%u)", call, channel, length);
    return WhenInitialized([&] {
      if (!lengthIsValid) return Refuse(ORV_INVALID_PACKET_LENGTH, call, "invalid packet length");
      if (!data) return Refuse(ORV_INVALID_ARGUMENT, call, "invalid data vector");
      return OnChannel(channel, call, [&](Channel& c) {
        if (!c.ExternalTransport())
          return Refuse(ORV_INVALID_OPERATION, call, "external transport is not enabled");
        (c.Receive().*receive)(data, static_cast<int>(length));
        return 0;
      });
    });
  }

  int NoAddressBuffer(const char* call) const {
    return Refuse(ORV_INVALID_ARGUMENT, call, "invalid IP-address buffer");
  }
};

}  // namespace

ApiPtr<OrvNetwork> MakeNetworkApi(SharedData& shared) {
  return std::make_unique<OrvNetworkImpl>(shared);
}

}  // namespace kavrel::engine
