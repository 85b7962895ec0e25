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
  std::snprintf(text, kIpAddressTextSize,
                "%.2x%.2x:%.2x%.2x:%.2x%.2x:%.2x%.2x:%.2x%.2x:%.2x%.2x:%.2x%.2x:%.2x%.2x", ip[0],
                ip[1], ip[2], ip[3], ip[4], ip[5], ip[6], ip[7], ip[8], ip[9], ip[10], ip[11],
                ip[12], ip[13], ip[14], ip[15]);
  return true;
}

class OrvNetworkImpl final : public Api<OrvNetwork> {
 public:
  explicit OrvNetworkImpl(SharedData& shared)
      : Api(shared, {"OrvNetworkImpl", "OrvNetworkImpl() - ctor", "~OrvNetworkImpl() - dtor"}) {}

  [[nodiscard]] int SetExternalTransport(int channel, Transport& transport) override {
    const CallName call = TraceCall("SetExternalTransport(channel=%d, transport=%p)", channel,
                                    static_cast<void*>(&transport));
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Packets().RegisterExternalTransport(transport);
    });
  }

  [[nodiscard]] int DeRegisterExternalTransport(int channel) override {
    const CallName call = TraceCall("DeRegisterExternalTransport(channel=%d)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Packets().DeRegisterExternalTransport(); });
  }

  [[nodiscard]] int ReceivedRTPPacket(int channel, const void* data, unsigned int length) override {
    return Inject(
        TraceCall<kTraceStream>("ReceivedRTPPacket(channel=%d, length=%u)", channel, length),
        channel, data, InRange(length, kMinRtpBytes, kMaxRtpBytes), length,
        &ReceivePath::ReceivedRTPPacket);
  }

  [[nodiscard]] int ReceivedRTCPPacket(int channel, const void* data,
                                       unsigned int length) override {
    return Inject(
        TraceCall<kTraceStream>("ReceivedRTCPPacket(channel=%d, length=%u)", channel, length),
        channel, data, InRange(length, kMinRtcpBytes, kMaxRtcpBytes), length,
        &ReceivePath::ReceivedRTCPPacket);
  }

  [[nodiscard]] int GetSourceInfo(int channel, int& rtpPort, int& rtcpPort, char* ipAddr) override {
    const CallName call =
        TraceCall("GetSourceInfo(channel=%d, rtpPort=?, rtcpPort=?, ipAddr[]=?)", channel);
    return WhenInitialized([&] {
      if (!ipAddr) return NoAddressBuffer(call);
      return OnSockets(channel, call, [&](NetworkSettings& n) {
        return n.GetSourceInfo(rtpPort, rtcpPort, ipAddr);
      });
    });
  }

  [[nodiscard]] int GetLocalIP(char* ipAddr, bool ipv6) override {
    const CallName call = TraceCall("GetLocalIP(ipAddr[]=?, ipv6=%d)", ipv6);
    return WhenInitialized([&] {
      if (!ipAddr) return NoAddressBuffer(call);
      const OwnedUdpTransport keepsWinsockStarted = MakeUdpTransport(kNoTraceId);
      if (!keepsWinsockStarted)
        return Refuse(ORV_TRANSPORT_MODULE_ERROR, call, "failed to create socket module");
      if (!(ipv6 ? WriteLocalIpV6(ipAddr) : WriteLocalIpV4(ipAddr))) {
        return _statistics.Fail(ORV_INVALID_IP_ADDRESS,
                                "GetLocalIP() failed to retrieve local IP - %d", ipv6 ? 1 : 2);
      }
      _trace.StateInfo("GetLocalIP() => ipAddr=%s", ipAddr);
      return 0;
    });
  }

  [[nodiscard]] int EnableIPv6(int channel) override {
    const CallName call = TraceCall("EnableIPv6(channel=%d)", channel);
    return WithSockets(channel, call, [](NetworkSettings& n) { return n.EnableIPv6(); });
  }

  [[nodiscard]] bool IPv6IsEnabled(int channel) override {
    const CallName call = TraceCall("IPv6IsEnabled(channel=%d)", channel);
    return WithSockets(channel, call,
                       [](NetworkSettings& n) { return n.IPv6IsEnabled() ? 1 : 0; }) == 1;
  }

  [[nodiscard]] int SetSourceFilter(int channel, int rtpPort, int rtcpPort,
                                    const char* ipAddr) override {
    const CallName call =
        ipAddr ? TraceCall("SetSourceFilter(channel=%d, rtpPort=%d, rtcpPort=%d, ipAddr=%.63s)",
                           channel, rtpPort, rtcpPort, ipAddr)
               : TraceCall("SetSourceFilter(channel=%d, rtpPort=%d, rtcpPort=%d)", channel, rtpPort,
                           rtcpPort);
    return WhenInitialized([&] {
      if (!IsPort(rtpPort)) return Refuse(ORV_INVALID_PORT, call, "invalid RTP port");
      if (!IsPort(rtcpPort)) return Refuse(ORV_INVALID_PORT, call, "invalid RTCP port");
      return OnSockets(channel, call, [&](NetworkSettings& n) {
        return n.SetSourceFilter(static_cast<uint16_t>(rtpPort), static_cast<uint16_t>(rtcpPort),
                                 ipAddr);
      });
    });
  }

  [[nodiscard]] int GetSourceFilter(int channel, int& rtpPort, int& rtcpPort,
                                    char* ipAddr) override {
    const CallName call =
        TraceCall("GetSourceFilter(channel=%d, rtpPort=?, rtcpPort=?, ipAddr[]=?)", channel);
    return WhenInitialized([&] {
      if (!ipAddr) return NoAddressBuffer(call);
      return OnSockets(channel, call, [&](NetworkSettings& n) {
        return n.GetSourceFilter(rtpPort, rtcpPort, ipAddr);
      });
    });
  }

  [[nodiscard]] int SetSendTOS(int channel, int dscp, int priority, bool useSetSockopt) override {
    const CallName call = TraceCall("SetSendTOS(channel=%d, DSCP=%d, useSetSockopt=%d)", channel,
                                    dscp, useSetSockopt);
    return WhenInitialized([&] {
      if (!InRange(dscp, 0, kMaxDscp))
        return Refuse(ORV_INVALID_ARGUMENT, call, "Invalid DSCP value");
      if (!InRange(priority, kKeepPriority, kMaxPriority)) {
        return Refuse(ORV_INVALID_ARGUMENT, call, "Invalid priority value");
      }
      if (priority != kKeepPriority && useSetSockopt) {
        return Refuse(ORV_INVALID_ARGUMENT, call, "priority and useSetSockopt conflict");
      }
      return OnSockets(channel, call, [&](NetworkSettings& n) {
        return n.SetSendTOS(dscp, priority, useSetSockopt);
      });
    });
  }

  [[nodiscard]] int GetSendTOS(int channel, int& dscp, int& priority,
                               bool& useSetSockopt) override {
    const CallName call = TraceCall("GetSendTOS(channel=%d)", channel);
    return WithSockets(channel, call, [&](NetworkSettings& n) {
      return n.GetSendTOS(dscp, priority, useSetSockopt);
    });
  }

  [[nodiscard]] int SetSendGQOS(int channel, bool enable, int serviceType,
                                int overrideDscp) override {
    const CallName call =
        TraceCall("SetSendGQOS(channel=%d, enable=%d, serviceType=%d, overrideDSCP=%d)", channel,
                  enable, serviceType, overrideDscp);
    return WithSockets(channel, call, [&](NetworkSettings& n) {
      return n.SetSendGQoS(enable, serviceType, overrideDscp);
    });
  }

  [[nodiscard]] int GetSendGQOS(int channel, bool& enabled, int& serviceType,
                                int& overrideDscp) override {
    const CallName call = TraceCall("GetSendGQOS(channel=%d)", channel);
    return WithSockets(channel, call, [&](NetworkSettings& n) {
      return n.GetSendGQoS(enabled, serviceType, overrideDscp);
    });
  }

  [[nodiscard]] int SetPacketTimeoutNotification(int channel, bool enable,
                                                 int timeoutSeconds) override {
    const CallName call =
        TraceCall("SetPacketTimeoutNotification(channel=%d, enable=%d, timeoutSeconds=%d)", channel,
                  enable, timeoutSeconds);
    return WhenInitialized([&] {
      if (enable && !IsSupervisionPeriod(timeoutSeconds)) {
        return Refuse(ORV_INVALID_ARGUMENT, call, "invalid timeout size");
      }
      return OnChannel(channel, call, [&](Channel& c) {
        return c.Events().SetPacketTimeoutNotification(enable, timeoutSeconds);
      });
    });
  }

  [[nodiscard]] int GetPacketTimeoutNotification(int channel, bool& enabled,
                                                 int& timeoutSeconds) override {
    const CallName call =
        TraceCall("GetPacketTimeoutNotification(channel=%d, enabled=?, timeoutSeconds=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Events().GetPacketTimeoutNotification(enabled, timeoutSeconds);
    });
  }

  [[nodiscard]] int RegisterDeadOrAliveObserver(int channel,
                                                OrvDeadOrAliveObserver& observer) override {
    const CallName call = TraceCall("RegisterDeadOrAliveObserver(channel=%d, observer=%p)", channel,
                                    static_cast<void*>(&observer));
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Events().RegisterDeadOrAliveObserver(observer);
    });
  }

  [[nodiscard]] int DeRegisterDeadOrAliveObserver(int channel) override {
    const CallName call = TraceCall("DeRegisterDeadOrAliveObserver(channel=%d)", channel);
    return WithChannel(channel, call,
                       [&](Channel& c) { return c.Events().DeRegisterDeadOrAliveObserver(); });
  }

  [[nodiscard]] int SetPeriodicDeadOrAliveStatus(int channel, bool enable,
                                                 int sampleTimeSeconds) override {
    const CallName call =
        TraceCall("SetPeriodicDeadOrAliveStatus(channel=%d, enable=%d, sampleTimeSeconds=%d)",
                  channel, enable, sampleTimeSeconds);
    return WhenInitialized([&] {
      if (enable && !IsSupervisionPeriod(sampleTimeSeconds)) {
        return Refuse(ORV_INVALID_ARGUMENT, call, "invalid sample time");
      }
      return OnChannel(channel, call, [&](Channel& c) {
        return c.Events().SetPeriodicDeadOrAliveStatus(enable, sampleTimeSeconds);
      });
    });
  }

  [[nodiscard]] int GetPeriodicDeadOrAliveStatus(int channel, bool& enabled,
                                                 int& sampleTimeSeconds) override {
    const CallName call = TraceCall(
        "GetPeriodicDeadOrAliveStatus(channel=%d, enabled=?, sampleTimeSeconds=?)", channel);
    return WithChannel(channel, call, [&](Channel& c) {
      return c.Events().GetPeriodicDeadOrAliveStatus(enabled, sampleTimeSeconds);
    });
  }

  [[nodiscard]] int SendUDPPacket(int channel, const void* data, unsigned int length,
                                  int& transmittedBytes, bool useRtcpSocket) override {
    const CallName call = TraceCall("SendUDPPacket(channel=%d, data=%p, length=%u, useRTCP=%d)",
                                    channel, data, length, useRtcpSocket);
    return WhenInitialized([&] {
      if (!data) return Refuse(ORV_INVALID_ARGUMENT, call, "invalid data buffer");
      if (length == 0) return Refuse(ORV_INVALID_PACKET_LENGTH, call, "invalid packet size");
      return OnChannel(channel, call, [&](Channel& c) {
        return c.Packets().SendUDPPacket(data, length, transmittedBytes, useRtcpSocket);
      });
    });
  }

 private:
  /// OnChannel for settings that mean nothing with an external transport.
  template <typename Action>
  int OnSockets(int channel, const CallName& call, Action&& action) const {
    return OnChannel(channel, call, [&](Channel& c) {
      if (!c.ExternalTransport()) return action(c.Network());
      return Refuse(ORV_EXTERNAL_TRANSPORT_ENABLED, call, "external transport is enabled");
    });
  }

  template <typename Action>
  int WithSockets(int channel, const CallName& call, Action&& action) const {
    return WhenInitialized([&] { return OnSockets(channel, call, action); });
  }

  int Inject(const CallName& call, int channel, const void* data, bool lengthIsValid,
             unsigned int length, void (ReceivePath::*receive)(const void*, int)) const {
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

  int NoAddressBuffer(const CallName& call) const {
    return Refuse(ORV_INVALID_ARGUMENT, call, "invalid IP-address buffer");
  }
};

}  // namespace

ApiPtr<OrvNetwork> MakeNetworkApi(SharedData& shared) {
  return std::make_unique<OrvNetworkImpl>(shared);
}

}  // namespace kavrel::engine
