// The UDP transport. Its operations are split by concern: udp_transport_impl.cpp (life cycle, state
// and filters), udp_transport_sockets.cpp, udp_transport_send.cpp and udp_transport_marking.cpp.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/critical_section.h"
#include "platform/trace.h"
#include "udp_transport/packet_intake.h"
#include "udp_transport/socket/udp_socket_manager.h"
#include "udp_transport/socket/udp_socket_wrapper.h"
#include "udp_transport/udp_transport.h"

namespace kavrel {

/// API threads, senders and, through a receiver that sends, socket workers all take the main lock.
/// A delivery holds the intake's callback lock first, so nothing may wait for a delivery under the
/// main lock: a socket is only closed and retired there, and waited for once the lock is released.
class UdpTransportImpl final : public UdpTransport {
 public:
  UdpTransportImpl(int32_t id, uint8_t& numSocketThreads);
  ~UdpTransportImpl() override;

  [[nodiscard]] int32_t Version(char* version, uint32_t& remainingBufferInBytes,
                                uint32_t& position) const override;
  int32_t ChangeUniqueId(int32_t id) override;
  int32_t TimeUntilNextProcess() override;
  [[nodiscard]] int32_t Process() override;

  int SendPacket(int channel, const void* data, int length) override;
  int SendRTCPPacket(int channel, const void* data, int length) override;

  // A null ipAddr keeps the address that SetSendIP() set earlier. For an IPv4 multicast address
  // both send sockets must already exist, because their time to live is set here; for a unicast
  // address they can come later.
  [[nodiscard]] int32_t InitializeSendSockets(const char* ipAddr, uint16_t rtpPort,
                                              uint16_t rtcpPort) override;
  // An rtpPort of 0 takes the RTP port of the destination, so that one must then be set first.
  // multicastIpAddr is ignored under IPv6.
  [[nodiscard]] int32_t InitializeReceiveSockets(UdpPacketReceiver* packetCallback,
                                                 uint16_t rtpPort, const char* ipAddr,
                                                 const char* multicastIpAddr,
                                                 uint16_t rtcpPort) override;
  [[nodiscard]] int32_t InitializeSourcePorts(uint16_t rtpPort, uint16_t rtcpPort) override;
  // Returns the error code itself rather than going through Fail(), so LastError() keeps its
  // earlier value.
  [[nodiscard]] int32_t SetSendIP(const char* ipaddr) override;
  [[nodiscard]] int32_t SetSendPorts(uint16_t rtpPort, uint16_t rtcpPort) override;
  [[nodiscard]] int32_t EnableIpV6() override;
  bool IpV6Enabled() const override;

  int32_t SourcePorts(uint16_t& rtpPort, uint16_t& rtcpPort) const override;
  int32_t ReceiveSocketInformation(char ipAddr[kIpTextSize], uint16_t& rtpPort, uint16_t& rtcpPort,
                                   char multicastIpAddr[kIpTextSize]) const override;
  int32_t SendSocketInformation(char ipAddr[kIpTextSize], uint16_t& rtpPort,
                                uint16_t& rtcpPort) const override;
  int32_t RemoteSocketInformation(char ipAddr[kIpTextSize], uint16_t& rtpPort,
                                  uint16_t& rtcpPort) const override;
  bool SendSocketsInitialized() const override;
  bool SourcePortsInitialized() const override;
  bool ReceiveSocketsInitialized() const override;
  ErrorCode LastError() const override;

  // Enabling needs a destination RTP port and both send sockets, and is refused under IPv6 or
  // while a DSCP or PCP mark is set. maxBitrate is in kilobits per second, and 0 picks a default
  // shape for audio or video.
  [[nodiscard]] int32_t SetQoS(bool QoS, int32_t serviceType, uint32_t maxBitrate,
                               int32_t overrideDSCP, bool audio) override;
  int32_t QoS(bool& QoS, int32_t& serviceType, int32_t& overrideDSCP) const override;
  [[nodiscard]] int32_t SetToS(int32_t DSCP, bool useSetSockOpt) override;
  int32_t ToS(int32_t& DSCP, bool& useSetSockOpt) const override;
  [[nodiscard]] int32_t SetPCP(int32_t PCP) override;
  int32_t PCP(int32_t& PCP) const override;

  [[nodiscard]] int32_t SetFilterIP(const char* filterIPAddress) override;
  [[nodiscard]] int32_t FilterIP(char filterIPAddress[kIpTextSize]) const override;
  [[nodiscard]] int32_t SetFilterPorts(uint16_t rtpFilterPort, uint16_t rtcpFilterPort) override;
  int32_t FilterPorts(uint16_t& rtpFilterPort, uint16_t& rtcpFilterPort) const override;
  [[nodiscard]] int32_t StartReceiving(uint32_t numberOfSocketBuffers) override;
  [[nodiscard]] int32_t StopReceiving() override;
  bool Receiving() const override;
  [[nodiscard]] int32_t IPAddressCached(const SocketAddress& address, char* ip, uint32_t& ipSize,
                                        uint16_t& sourcePort) override;

  // A null ip and a portnr of 0 stand for the address and the port of the destination. Unlike
  // SendPacket(), this never opens a socket, so without one it fails.
  [[nodiscard]] int32_t SendRaw(const int8_t* data, uint32_t length, int32_t isRTCP,
                                uint16_t portnr, const char* ip) override;
  [[nodiscard]] int32_t SendRTPPacketTo(const int8_t* data, uint32_t length,
                                        uint16_t rtpPort) override;
  [[nodiscard]] int32_t SendRTPPacketTo(const int8_t* data, uint32_t length,
                                        const SocketAddress& to) override;
  [[nodiscard]] int32_t SendRTCPPacketTo(const int8_t* data, uint32_t length,
                                         uint16_t rtcpPort) override;
  [[nodiscard]] int32_t SendRTCPPacketTo(const int8_t* data, uint32_t length,
                                         const SocketAddress& to) override;

 private:
  /// An address together with the text that the caller gave for it. Empty until set.
  struct NamedIp {
    // Tests the address and not the text, because a default SocketAddress has no family until one
    // is assigned.
    bool IsSet() const { return address.family != SocketAddress::Family::kNone; }

    SocketAddress address;
    IpText text{};
  };

  // One address shared by RTP and RTCP, with a port for each. For a destination, port 0 means that
  // this kind can't be sent yet.
  struct Endpoint {
    SocketAddress Address(PacketKind kind) const { return ip.address.WithPort(ports[kind]); }

    NamedIp ip;
    PortPair ports{};
  };

  /// What SetToS() and SetPCP() put on the current sockets; 0 is no mark.
  struct Marking {
    int32_t dscp = 0;
    // Means something only next to dscp: while dscp is nonzero SetToS() refuses the other method,
    // and at 0 the method is free to change.
    bool dscpBySocketOption = false;
    int32_t pcp = 0;
  };

  // What SetQoS() last applied. Disabling clears only the flag, so serviceType and overrideDscp
  // keep their last values and QoS() still reports them.
  struct QosState {
    bool enabled = false;
    int32_t serviceType = 0;
    int32_t overrideDscp = 0;
  };

  /// The main lock, for operations that replace sockets: on release it waits for the retired ones.
  class SetupLock {
   public:
    // Enters the main lock directly instead of holding a ScopedLock, because the destructor has
    // work to do after leaving it.
    explicit SetupLock(UdpTransportImpl& transport);
    ~SetupLock();
    SetupLock(const SetupLock&) = delete;
    SetupLock& operator=(const SetupLock&) = delete;

   private:
    // Used in the destructor even after the lock is released, so the transport must outlive this
    // object.
    UdpTransportImpl& _transport;
  };

  using SocketPair = std::array<UdpSocketPtr, 2>;  ///< Indexed by PacketKind.

  // An rtcpPort of 0 becomes the RTP port plus one: 5004 and 0 give 5004 and 5005.
  static PortPair MakePortPair(uint16_t rtpPort, uint16_t rtcpPort);
  void TraceCall(const char* operation, TraceLevel level = kTraceModuleCall) const;
  // Callers return the result as their own and test the helpers against 0, so it must be nonzero.
  int32_t Fail(ErrorCode error);
  int32_t Fail(ErrorCode error, const char* message);

  // Everything below needs the main lock.
  std::optional<NamedIp> ParseIp(const char* text) const;
  NamedIp AnyIp() const;
  // Can be null. Callers either test the result or have checked HasSendSocket() for the same kind
  // under the same hold of the lock.
  UdpSocketWrapper* SendSocket(PacketKind kind) const;
  bool HasSendSocket(PacketKind kind) const;

  // Leaves the earlier destination untouched if the text can't be parsed.
  bool SetDestinationIp(const char* text);
  int32_t SetMulticastTimeToLive();
  int32_t SetLocalEndpoint(uint16_t rtpPort, uint16_t rtcpPort, const char* ipAddr,
                           const char* multicastIpAddr);
  int32_t OpenReceiveSockets(bool disableGqos);
  // The slot for this kind must be empty, since assigning over a socket would delete it under the
  // main lock. After a failed bind the socket stays in its slot, and the caller has to close it.
  ErrorCode OpenReceiveSocket(PacketKind kind, bool disableGqos);
  int32_t OpenSourceSockets(bool disableGqos);
  // Returns null without a manager; Bind() turns that into an error, so callers pass the result on
  // untested.
  UdpSocketPtr CreateSocket(UdpSocketWrapper::ReceiveFunction receive, bool disableGqos);
  ErrorCode Bind(UdpSocketWrapper* socket, const SocketAddress& address) const;
  void JoinMulticastGroup(UdpSocketWrapper& socket) const;
  void CloseReceiveSockets();
  void CloseSourceSockets();
  void Retire(UdpSocketPtr& socket);

  int32_t SendToDestination(PacketKind kind, const void* data, int32_t length);
  // On failure it closes the receive sockets of both kinds, not just the new one.
  bool OpenSocketForSending(PacketKind kind);
  int32_t SendTo(PacketKind kind, const void* data, int32_t length, const SocketAddress& to);

  int32_t EnableQos(int32_t serviceType, uint32_t maxBitrate, int32_t overrideDscp, bool audio);
  int32_t DisableQos();
  int32_t CheckQosAllowed(int32_t overrideDscp);
  int32_t CheckQosSockets() const;
  int32_t SetDscpBySocketOption(int32_t dscp);
  int32_t SetDscpByTrafficControl(int32_t dscp);
  int32_t ReopenSocketsWithoutQos();

  // Declared before _intake, which is built from it.
  Tracer _trace;
  // Atomic because an error can be recorded without the main lock, as InitializeSourcePorts() does
  // when it rejects port 0.
  std::atomic<ErrorCode> _lastError{kUdpNoError};
  PacketIntake _intake{_trace};
  const UdpSocketManager::Reference _manager;  ///< Null if the socket layer could not start.

  // Must be recursive: the port overloads of SendRTPPacketTo() and SendRTCPPacketTo() call the
  // address overloads with the lock held, and ReopenSocketsWithoutQos() calls StopReceiving() and
  // StartReceiving() the same way.
  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  bool _ipV6 = false;
  // Set once a destination is accepted or a socket is created. From then on stored addresses and
  // sockets belong to one IP version, and changing _ipV6 would leave them mismatched.
  mutable bool _ipVersionFixed = false;
  bool _receiving = false;
  Endpoint _destination;
  // Where the receive sockets bind. OpenSocketForSending() overwrites it when it has to create a
  // socket for a send.
  Endpoint _local;
  NamedIp _multicastGroup;
  PortPair _sourcePorts{};
  // Describes the sockets now open, so it is reset whenever a pair is opened and written only
  // after both sockets took the mark.
  Marking _marking;
  QosState _qos;
  // Declared after _intake and _manager, so that on destruction the sockets go first: their
  // receive functions call the intake.
  SocketPair _receiveSockets;
  SocketPair _sourceSockets;
  std::vector<UdpSocketPtr> _retiredSockets;  ///< Closed, but with completions still to come.
};

}  // namespace kavrel
