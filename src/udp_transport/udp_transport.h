// Carries one channel's RTP and RTCP over UDP: a receive pair of sockets, an optional source pair,
// a send destination, source filters and traffic marking.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvane/module.h"
#include "orvane/transport.h"
#include "udp_transport/socket_address.h"

namespace kavrel {

/// Takes the datagrams that pass a transport's filters, one at a time, on a socket worker thread.
/// It may send through the transport, but must not destroy it or set up its receive sockets.
class UdpPacketReceiver {
 public:
  virtual ~UdpPacketReceiver() = default;

  virtual void IncomingRTPPacket(const int8_t* packet, int32_t length, const char* fromIP,
                                 uint16_t fromPort) = 0;
  virtual void IncomingRTCPPacket(const int8_t* packet, int32_t length, const char* fromIP,
                                  uint16_t fromPort) = 0;
};

/// Any thread may call any operation. Unless it says otherwise an operation returns 0, or -1 with
/// the reason in LastError(), and an RTCP port of 0 stands for the RTP port + 1.
///
/// "The RTP socket" is the source RTP socket if there is one, else the receive RTP socket; likewise
/// for RTCP. Sends return the bytes accepted, or -1; a datagram holds at most 1600 bytes. When
/// SendPacket() or SendRTCPPacket() finds no socket it binds one to the destination's port number.
///
/// Sending never waits for the receiver. Destroy(), InitializeReceiveSockets(),
/// InitializeSourcePorts() and SetToS() may wait for a running delivery, so their caller must not
/// hold a lock that the receiver takes.
class UdpTransport : public Module, public Transport {
 public:
  enum ErrorCode : int32_t {
    kUdpNoError = 0,
    kUdpBindFailed = 1,
    kUdpIpAddressInvalid = 2,
    kUdpSocketInvalid = 4,  ///< A needed socket does not exist.
    kUdpPortInvalid = 5,
    kUdpTosInvalid = 6,  ///< DSCP out of range, a change of method, or the socket option failed.
    kUdpMulticastError = 7,
    kUdpQosError = 8,  ///< QoS failed, or it conflicts with DSCP, PCP or IPv6.
    kUdpIpVersionFixed = 10,
    kUdpFilterError = 11,
    kUdpStartReceiveError = 12,
    kUdpStopReceiveError = 13,
    kUdpTosError = 16,  ///< DSCP through traffic control failed.
    kUdpPcpError = 18,
  };

  /// Size of every buffer that takes an IP address as text, terminator included.
  static constexpr size_t kIpTextSize = 64;

  /// All transports of the process share the worker threads that the first one asked for (at least
  /// one); `numSocketThreads` is set to their number.
  [[nodiscard]] static UdpTransport* Create(int32_t id, uint8_t& numSocketThreads);
  static void Destroy(UdpTransport* transport);

  /// The first IPv4 address of this host, in host byte order.
  [[nodiscard]] static int32_t LocalHostAddress(uint32_t& localIP);
  /// An IPv6 address of this host; loopback or link-local only if there is no other.
  [[nodiscard]] static int32_t LocalHostAddressIPV6(uint8_t localIP[16]);
  /// Whether the text is a numeric address of that IP version, without port or zone.
  static bool IsIpAddressValid(const char* ipaddr, bool ipV6);

  // ---- Set-up

  /// Sets the destination; a null `ipAddr` keeps the address. It creates no socket, and a multicast
  /// destination needs both to exist.
  [[nodiscard]] virtual int32_t InitializeSendSockets(const char* ipAddr, uint16_t rtpPort,
                                                      uint16_t rtcpPort = 0) = 0;
  /// Replaces the receive sockets and clears DSCP and PCP. An `rtpPort` of 0 takes the
  /// destination's and a null `ipAddr` binds every interface; `multicastIpAddr` is an IPv4 group to
  /// join. A null `packetCallback` only stops delivery. The previous receiver is not called after
  /// this returns.
  [[nodiscard]] virtual int32_t InitializeReceiveSockets(UdpPacketReceiver* packetCallback,
                                                         uint16_t rtpPort,
                                                         const char* ipAddr = nullptr,
                                                         const char* multicastIpAddr = nullptr,
                                                         uint16_t rtcpPort = 0) = 0;
  /// Replaces the send-only sockets that give packets their source ports; clears DSCP and PCP.
  [[nodiscard]] virtual int32_t InitializeSourcePorts(uint16_t rtpPort, uint16_t rtcpPort = 0) = 0;
  /// Returns kUdpIpAddressInvalid, not -1, for a bad address, and leaves LastError() alone.
  [[nodiscard]] virtual int32_t SetSendIP(const char* ipaddr) = 0;
  [[nodiscard]] virtual int32_t SetSendPorts(uint16_t rtpPort, uint16_t rtcpPort = 0) = 0;

  /// Fails once the IP version is fixed: by IpV6Enabled(), a socket or a destination address.
  [[nodiscard]] virtual int32_t EnableIpV6() = 0;
  virtual bool IpV6Enabled() const = 0;

  // ---- State. Address buffers may be null.

  /// The source ports, or the receive ports where none is set.
  virtual int32_t SourcePorts(uint16_t& rtpPort, uint16_t& rtcpPort) const = 0;
  virtual int32_t ReceiveSocketInformation(char ipAddr[kIpTextSize], uint16_t& rtpPort,
                                           uint16_t& rtcpPort,
                                           char multicastIpAddr[kIpTextSize]) const = 0;
  virtual int32_t SendSocketInformation(char ipAddr[kIpTextSize], uint16_t& rtpPort,
                                        uint16_t& rtcpPort) const = 0;
  /// The last sender that passed the filters.
  virtual int32_t RemoteSocketInformation(char ipAddr[kIpTextSize], uint16_t& rtpPort,
                                          uint16_t& rtcpPort) const = 0;
  /// True with a source RTP socket or a destination RTP port.
  virtual bool SendSocketsInitialized() const = 0;
  virtual bool SourcePortsInitialized() const = 0;
  virtual bool ReceiveSocketsInitialized() const = 0;
  /// The reason for the latest failure that had one; never cleared.
  virtual ErrorCode LastError() const = 0;

  // ---- Marking of the RTP and the RTCP socket. QoS excludes DSCP and PCP.

  /// Needs IPv4 and a destination. `maxBitrate` is in kbit/s, 0 for a default; a non-zero
  /// `overrideDSCP` replaces the code point that the system would pick for `serviceType`.
  [[nodiscard]] virtual int32_t SetQoS(bool QoS, int32_t serviceType, uint32_t maxBitrate = 0,
                                       int32_t overrideDSCP = 0, bool audio = false) = 0;
  virtual int32_t QoS(bool& QoS, int32_t& serviceType, int32_t& overrideDSCP) const = 0;
  /// DSCP 0..63, by socket option or by traffic control, which needs sockets bound to the address
  /// of one interface. The method can change only while the DSCP is 0.
  [[nodiscard]] virtual int32_t SetToS(int32_t DSCP, bool useSetSockOpt = false) = 0;
  virtual int32_t ToS(int32_t& DSCP, bool& useSetSockOpt) const = 0;
  /// IEEE 802.1p priority 0..7, by traffic control.
  [[nodiscard]] virtual int32_t SetPCP(int32_t PCP) = 0;
  virtual int32_t PCP(int32_t& PCP) const = 0;

  // ---- Receiving

  /// Accepts only this sender. Null removes the filter; the all-zero address accepts everybody.
  [[nodiscard]] virtual int32_t SetFilterIP(const char* filterIPAddress) = 0;
  /// -1 when no filter is set.
  [[nodiscard]] virtual int32_t FilterIP(char filterIPAddress[kIpTextSize]) const = 0;
  /// Accepts only these source ports; 0 accepts any.
  [[nodiscard]] virtual int32_t SetFilterPorts(uint16_t rtpFilterPort, uint16_t rtcpFilterPort) = 0;
  virtual int32_t FilterPorts(uint16_t& rtpFilterPort, uint16_t& rtcpFilterPort) const = 0;

  /// Keeps `numberOfSocketBuffers` receives posted on the RTP socket, and 8 on the RTCP socket.
  [[nodiscard]] virtual int32_t StartReceiving(uint32_t numberOfSocketBuffers) = 0;
  /// Datagrams that arrive from now on are read and dropped.
  [[nodiscard]] virtual int32_t StopReceiving() = 0;
  virtual bool Receiving() const = 0;

  /// Gives an address's IP as text, and its port. `ipSize` is the size of `ip` on entry and the
  /// length of the text, cut to fit, on return.
  [[nodiscard]] virtual int32_t IPAddressCached(const SocketAddress& address, char* ip,
                                                uint32_t& ipSize, uint16_t& sourcePort) = 0;

  // ---- Sending elsewhere than to the destination. These create no socket.

  /// A `portnr` of 0 and a null `ip` each stand for the destination's.
  [[nodiscard]] virtual int32_t SendRaw(const int8_t* data, uint32_t length, int32_t isRTCP,
                                        uint16_t portnr = 0, const char* ip = nullptr) = 0;
  [[nodiscard]] virtual int32_t SendRTPPacketTo(const int8_t* data, uint32_t length,
                                                uint16_t rtpPort) = 0;
  [[nodiscard]] virtual int32_t SendRTPPacketTo(const int8_t* data, uint32_t length,
                                                const SocketAddress& to) = 0;
  [[nodiscard]] virtual int32_t SendRTCPPacketTo(const int8_t* data, uint32_t length,
                                                 uint16_t rtcpPort) = 0;
  [[nodiscard]] virtual int32_t SendRTCPPacketTo(const int8_t* data, uint32_t length,
                                                 const SocketAddress& to) = 0;
};

}  // namespace kavrel
