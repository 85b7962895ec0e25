// A channel's network side: external transport, source filters, packet marking and supervision of
// the connection. See orvane/engine.h for the common rules.
#pragma once

#include "orvane/base.h"
#include "orvane/transport.h"

namespace kavrel {

/// The largest differentiated-services code point (RFC 2474).
inline constexpr int kMaxDscp = 63;
/// In place of an 802.1p priority: leave it as it is.
inline constexpr int kKeepPriority = -1;

/// The service types of Windows GQoS that OrvNetwork::SetSendGQOS() accepts.
enum GqosServiceType : int {
  kGqosBestEffort = 1,
  kGqosControlledLoad = 2,
  kGqosGuaranteed = 3,
  kGqosQualitative = 13,
};

/// Hears periodically whether the peer still seems to be there.
class OrvDeadOrAliveObserver {
 public:
  virtual void OnPeriodicDeadOrAlive(int channel, bool alive) = 0;

 protected:
  virtual ~OrvDeadOrAliveObserver() = default;
};

class OrvNetwork : public OrvInterface {
 public:
  static OrvNetwork* GetInterface(Orvane* engine);

  /// Sends the channel's packets through `transport` in place of UDP. The application then passes
  /// received packets to the two calls below.
  /// Errors: ORV_SEND_SOCKETS_EXIST, ORV_RECEIVE_SOCKETS_EXIST, ORV_INVALID_OPERATION (one is set).
  [[nodiscard]] virtual int SetExternalTransport(int channel, Transport& transport) = 0;
  /// Returns to UDP; without a transport it records ORV_INVALID_OPERATION and still returns 0.
  [[nodiscard]] virtual int DeRegisterExternalTransport(int channel) = 0;

  /// Processes an RTP packet of 12..807 bytes on the calling thread, whether or not the channel has
  /// started receiving. A packet that cannot be decrypted or parsed only sets the last error.
  /// Errors: ORV_INVALID_PACKET_LENGTH, ORV_INVALID_ARGUMENT, ORV_INVALID_OPERATION (no external
  /// transport).
  [[nodiscard]] virtual int ReceivedRTPPacket(int channel, const void* data,
                                              unsigned int length) = 0;
  /// The same for an RTCP packet of 4..65535 bytes, with the same errors.
  [[nodiscard]] virtual int ReceivedRTCPPacket(int channel, const void* data,
                                               unsigned int length) = 0;

  /// Reads where the last accepted packets came from.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_EXTERNAL_TRANSPORT_ENABLED, ORV_TRANSPORT_MODULE_ERROR.
  [[nodiscard]] virtual int GetSourceInfo(int channel, int& rtpPort, int& rtcpPort,
                                          char ipAddr[kIpAddressTextSize]) = 0;
  /// Reads an address of this host. IPv6 is written in full, as eight groups of four digits.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_INVALID_IP_ADDRESS, ORV_TRANSPORT_MODULE_ERROR.
  [[nodiscard]] virtual int GetLocalIP(char ipAddr[kIpAddressTextSize], bool ipv6 = false) = 0;

  /// Makes the channel use IPv6. Only before it has a local receiver or a destination.
  /// Errors: ORV_EXTERNAL_TRANSPORT_ENABLED, ORV_INVALID_OPERATION, ORV_SOCKET_ERROR.
  [[nodiscard]] virtual int EnableIPv6(int channel) = 0;
  /// Returns whether the channel uses IPv6; false on failure.
  /// Errors: ORV_EXTERNAL_TRANSPORT_ENABLED.
  [[nodiscard]] virtual bool IPv6IsEnabled(int channel) = 0;

  /// Accepts packets only from these ports and this address; 0 and null accept any.
  /// Errors: ORV_INVALID_PORT, ORV_EXTERNAL_TRANSPORT_ENABLED, ORV_INVALID_IP_ADDRESS,
  /// ORV_TRANSPORT_MODULE_ERROR.
  [[nodiscard]] virtual int SetSourceFilter(int channel, int rtpPort, int rtcpPort = 0,
                                            const char* ipAddr = nullptr) = 0;
  /// Reads the filter; the address is empty when there is none.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_EXTERNAL_TRANSPORT_ENABLED.
  [[nodiscard]] virtual int GetSourceFilter(int channel, int& rtpPort, int& rtcpPort,
                                            char ipAddr[kIpAddressTextSize]) = 0;

  /// Marks sent packets with `dscp`, 0..63, and an 802.1p `priority`, 0..7. It goes through traffic
  /// control, or through a socket option (which cannot set a priority) with `useSetSockopt`.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_EXTERNAL_TRANSPORT_ENABLED, ORV_SOCKET_ERROR,
  /// ORV_INVALID_TOS, ORV_GQOS_ERROR, ORV_TOS_ERROR.
  [[nodiscard]] virtual int SetSendTOS(int channel, int dscp, int priority = kKeepPriority,
                                       bool useSetSockopt = false) = 0;
  /// Reads that marking.
  /// Errors: ORV_EXTERNAL_TRANSPORT_ENABLED, ORV_TRANSPORT_MODULE_ERROR.
  [[nodiscard]] virtual int GetSendTOS(int channel, int& dscp, int& priority,
                                       bool& useSetSockopt) = 0;

  /// Asks Windows for a GqosServiceType, with `overrideDscp` (1..63) in place of the type's own
  /// marking. The channel needs its local receiver and its destination first.
  /// Errors: ORV_EXTERNAL_TRANSPORT_ENABLED, ORV_RECEIVE_SOCKETS_MISSING,
  /// ORV_SEND_DESTINATION_MISSING, ORV_INVALID_ARGUMENT, ORV_TRANSPORT_MODULE_ERROR,
  /// ORV_GQOS_ERROR, ORV_QOS_ERROR, ORV_SOCKET_ERROR.
  [[nodiscard]] virtual int SetSendGQOS(int channel, bool enable, int serviceType,
                                        int overrideDscp = 0) = 0;
  /// Reads that setting.
  /// Errors: ORV_EXTERNAL_TRANSPORT_ENABLED.
  [[nodiscard]] virtual int GetSendGQOS(int channel, bool& enabled, int& serviceType,
                                        int& overrideDscp) = 0;

  /// Reports ORV_RECEIVE_PACKET_TIMEOUT to the engine's observer when RTP has paused for 1..150
  /// seconds, and ORV_PACKET_RECEIPT_RESTARTED when it resumes. Disabling ignores the time.
  /// Errors: ORV_INVALID_ARGUMENT.
  [[nodiscard]] virtual int SetPacketTimeoutNotification(int channel, bool enable,
                                                         int timeoutSeconds = 0) = 0;
  /// Reads that setting; the time is written only while it is on.
  [[nodiscard]] virtual int GetPacketTimeoutNotification(int channel, bool& enabled,
                                                         int& timeoutSeconds) = 0;

  /// Sets the channel's dead-or-alive observer. Reports are counted only while there is one.
  /// Errors: ORV_INVALID_OPERATION (one is registered).
  [[nodiscard]] virtual int RegisterDeadOrAliveObserver(int channel,
                                                        OrvDeadOrAliveObserver& observer) = 0;
  /// Removes it; without one it records ORV_INVALID_OPERATION and still returns 0.
  [[nodiscard]] virtual int DeRegisterDeadOrAliveObserver(int channel) = 0;
  /// Reports every 1..150 seconds, counting from zero. Disabling ignores the time.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_RTP_RTCP_MODULE_ERROR.
  [[nodiscard]] virtual int SetPeriodicDeadOrAliveStatus(int channel, bool enable,
                                                         int sampleTimeSeconds = 0) = 0;
  /// Reads that setting; the time is the last one enabled.
  [[nodiscard]] virtual int GetPeriodicDeadOrAliveStatus(int channel, bool& enabled,
                                                         int& sampleTimeSeconds) = 0;

  /// Sends a datagram as it is, unencrypted, from a sending channel's RTP or RTCP socket.
  /// Errors: ORV_INVALID_ARGUMENT, ORV_INVALID_PACKET_LENGTH, ORV_EXTERNAL_TRANSPORT_ENABLED,
  /// ORV_RTCP_DISABLED, ORV_NOT_SENDING, ORV_SEND_FAILED.
  [[nodiscard]] virtual int SendUDPPacket(int channel, const void* data, unsigned int length,
                                          int& transmittedBytes, bool useRtcpSocket = false) = 0;

 protected:
  ~OrvNetwork() override = default;
};

}  // namespace kavrel
