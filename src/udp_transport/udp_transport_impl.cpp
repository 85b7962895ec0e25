#include "udp_transport/udp_transport_impl.h"

#include <string_view>

#include "platform/text.h"

namespace kavrel {
namespace {

constexpr std::string_view kVersion = "UdpTransport 1.1.0";
constexpr int32_t kProcessIntervalMs = 100;

static_assert(sizeof(IpText) == UdpTransport::kIpTextSize);

// Copies as much of the text as fits, terminated, and returns its length.
size_t CopyIpText(const IpText& text, char* buffer, size_t size = UdpTransport::kIpTextSize) {
  return buffer != nullptr ? CopyTextCut({buffer, size}, TextIn(text)) : 0;
}

int32_t ReportPorts(PortPair ports, uint16_t& rtpPort, uint16_t& rtcpPort) {
  rtpPort = ports[kRtpPacket];
  rtcpPort = ports[kRtcpPacket];
  return 0;
}

}  // namespace

UdpTransport* UdpTransport::Create(int32_t id, uint8_t& numSocketThreads) {
  Tracer(kTraceTransport, id).ModuleCall("Create(numSocketThreads:%d)", numSocketThreads);
  return new UdpTransportImpl(id, numSocketThreads);
}

void UdpTransport::Destroy(UdpTransport* transport) {
  if (transport == nullptr) return;
  Tracer(kTraceTransport).ModuleCall("Destroy");
  delete transport;
}

bool UdpTransport::IsIpAddressValid(const char* ipaddr, bool ipV6) {
  return SocketAddress::Parse(ipaddr, ipV6).has_value();
}

UdpTransportImpl::UdpTransportImpl(int32_t id, uint8_t& numSocketThreads)
    : _trace(kTraceTransport, id), _manager(UdpSocketManager::Create(id, numSocketThreads)) {
  _trace.Memory("kavrel::UdpTransportImpl::UdpTransportImpl created");
}

UdpTransportImpl::~UdpTransportImpl() {
  // First, or a delivery that sends could open a new socket behind the closed ones.
  _intake.SetReceiver(nullptr);
  CloseSourceSockets();
  CloseReceiveSockets();
  _retiredSockets.clear();
  _trace.Memory("kavrel::UdpTransportImpl::~UdpTransportImpl deleted");
}

int32_t UdpTransportImpl::Version(char* version, uint32_t& remainingBufferInBytes,
                                  uint32_t& position) const {
  TraceCall("Version");
  if (version == nullptr) return _trace.Fail("Version pointer is NULL");
  if (!CopyText({version, remainingBufferInBytes}, kVersion)) {
    return _trace.Fail(kTraceWarning, "Version buffer not long enough");
  }
  position += static_cast<uint32_t>(kVersion.size());
  return 0;
}

int32_t UdpTransportImpl::ChangeUniqueId(int32_t id) {
  TraceCall("ChangeUniqueId");
  ScopedLock lock(*_lock);
  _trace.SetId(id);
  if (_manager) _manager->ChangeUniqueId(id);
  for (const PacketKind kind : kPacketKinds) {
    if (_receiveSockets[kind]) _receiveSockets[kind]->ChangeUniqueId(id);
    if (_sourceSockets[kind]) _sourceSockets[kind]->ChangeUniqueId(id);
  }
  return 0;
}

int32_t UdpTransportImpl::TimeUntilNextProcess() { return kProcessIntervalMs; }

int32_t UdpTransportImpl::Process() { return 0; }

int32_t UdpTransportImpl::EnableIpV6() {
  TraceCall("EnableIpV6");
  ScopedLock lock(*_lock);
  if (_ipVersionFixed && !_ipV6) return Fail(kUdpIpVersionFixed);
  _ipV6 = true;
  return 0;
}

bool UdpTransportImpl::IpV6Enabled() const {
  TraceCall("IpV6Enabled", kTraceStream);
  ScopedLock lock(*_lock);
  _ipVersionFixed = true;
  return _ipV6;
}

int32_t UdpTransportImpl::SourcePorts(uint16_t& rtpPort, uint16_t& rtcpPort) const {
  TraceCall("SourcePorts");
  ScopedLock lock(*_lock);
  PortPair ports = _sourcePorts;
  for (const PacketKind kind : kPacketKinds) {
    if (ports[kind] == 0) ports[kind] = _local.ports[kind];
  }
  return ReportPorts(ports, rtpPort, rtcpPort);
}

int32_t UdpTransportImpl::ReceiveSocketInformation(char ipAddr[kIpTextSize], uint16_t& rtpPort,
                                                   uint16_t& rtcpPort,
                                                   char multicastIpAddr[kIpTextSize]) const {
  TraceCall("ReceiveSocketInformation");
  ScopedLock lock(*_lock);
  CopyIpText(_local.ip.text, ipAddr);
  CopyIpText(_multicastGroup.text, multicastIpAddr);
  return ReportPorts(_local.ports, rtpPort, rtcpPort);
}

int32_t UdpTransportImpl::SendSocketInformation(char ipAddr[kIpTextSize], uint16_t& rtpPort,
                                                uint16_t& rtcpPort) const {
  TraceCall("SendSocketInformation");
  ScopedLock lock(*_lock);
  CopyIpText(_destination.ip.text, ipAddr);
  return ReportPorts(_destination.ports, rtpPort, rtcpPort);
}

int32_t UdpTransportImpl::RemoteSocketInformation(char ipAddr[kIpTextSize], uint16_t& rtpPort,
                                                  uint16_t& rtcpPort) const {
  TraceCall("RemoteSocketInformation");
  const PacketIntake::LastSender sender = _intake.LastAcceptedSender();
  CopyIpText(sender.ip, ipAddr);
  return ReportPorts(sender.ports, rtpPort, rtcpPort);
}

bool UdpTransportImpl::SendSocketsInitialized() const {
  TraceCall("SendSocketsInitialized");
  ScopedLock lock(*_lock);
  return _sourceSockets[kRtpPacket] != nullptr || _destination.ports[kRtpPacket] != 0;
}

bool UdpTransportImpl::SourcePortsInitialized() const {
  TraceCall("SourcePortsInitialized");
  ScopedLock lock(*_lock);
  return _sourceSockets[kRtpPacket] != nullptr;
}

bool UdpTransportImpl::ReceiveSocketsInitialized() const {
  TraceCall("ReceiveSocketsInitialized");
  ScopedLock lock(*_lock);
  return _receiveSockets[kRtpPacket] != nullptr;
}

UdpTransport::ErrorCode UdpTransportImpl::LastError() const {
  TraceCall("LastError");
  return _lastError;
}

int32_t UdpTransportImpl::SetFilterIP(const char* filterIPAddress) {
  TraceCall("SetFilterIP");
  if (filterIPAddress == nullptr) {
    _intake.SetIpFilter({});
    _trace.Debug("Filter IP reset");
    return 0;
  }
  ScopedLock lock(*_lock);
  const std::optional<SocketAddress> filter = SocketAddress::Parse(filterIPAddress, _ipV6);
  if (!filter) {
    _trace.Error("Failed to set filter IP for %s", _ipV6 ? "IPv6" : "IPv4");
    return Fail(kUdpFilterError);
  }
  _intake.SetIpFilter(*filter);
  _trace.Debug("Filter IP set");
  return 0;
}

int32_t UdpTransportImpl::FilterIP(char filterIPAddress[kIpTextSize]) const {
  TraceCall("FilterIP");
  if (filterIPAddress == nullptr) return _trace.Fail("FilterIP: Invalid argument");
  const SocketAddress filter = _intake.IpFilter();
  if (filter.family == SocketAddress::Family::kNone) return _trace.Fail("No Filter configured");
  const std::optional<IpText> text = filter.IpAsText();
  if (!text) return -1;
  CopyIpText(*text, filterIPAddress);
  return 0;
}

int32_t UdpTransportImpl::SetFilterPorts(uint16_t rtpFilterPort, uint16_t rtcpFilterPort) {
  TraceCall("SetFilterPorts");
  _intake.SetPortFilter({rtpFilterPort, rtcpFilterPort});
  return 0;
}

int32_t UdpTransportImpl::FilterPorts(uint16_t& rtpFilterPort, uint16_t& rtcpFilterPort) const {
  TraceCall("FilterPorts");
  return ReportPorts(_intake.PortFilter(), rtpFilterPort, rtcpFilterPort);
}

int32_t UdpTransportImpl::IPAddressCached(const SocketAddress& address, char* ip, uint32_t& ipSize,
                                          uint16_t& sourcePort) {
  TraceCall("IPAddressCached");
  if (ip == nullptr || ipSize == 0) return -1;
  const std::optional<IpText> text = _intake.CachedIpText(address);
  if (!text) return -1;
  ipSize = static_cast<uint32_t>(CopyIpText(*text, ip, ipSize));
  sourcePort = address.port;
  return 0;
}

PortPair UdpTransportImpl::MakePortPair(uint16_t rtpPort, uint16_t rtcpPort) {
  return {rtpPort, rtcpPort != 0 ? rtcpPort : static_cast<uint16_t>(rtpPort + 1)};
}

void UdpTransportImpl::TraceCall(const char* operation, TraceLevel level) const {
  _trace.Add(level, "kavrel::UdpTransportImpl::%s", operation);
}

int32_t UdpTransportImpl::Fail(ErrorCode error) {
  _lastError = error;
  return -1;
}

int32_t UdpTransportImpl::Fail(ErrorCode error, const char* message) {
  _trace.Error("%s", message);
  return Fail(error);
}

std::optional<UdpTransportImpl::NamedIp> UdpTransportImpl::ParseIp(const char* text) const {
  const std::optional<SocketAddress> address = SocketAddress::Parse(text, _ipV6);
  if (!address) return std::nullopt;
  NamedIp ip{.address = *address};
  static_cast<void>(CopyText(ip.text, text));  // A parsed address fits.
  return ip;
}

UdpTransportImpl::NamedIp UdpTransportImpl::AnyIp() const {
  return {SocketAddress::Any(_ipV6),
          _ipV6 ? IpText{"0000:0000:0000:0000:0000:0000:0000:0000"} : IpText{"0.0.0.0"}};
}

UdpSocketWrapper* UdpTransportImpl::SendSocket(PacketKind kind) const {
  return _sourceSockets[kind] ? _sourceSockets[kind].get() : _receiveSockets[kind].get();
}

bool UdpTransportImpl::HasSendSocket(PacketKind kind) const {
  const UdpSocketWrapper* const socket = SendSocket(kind);
  return socket != nullptr && socket->ValidHandle();
}

}  // namespace kavrel
