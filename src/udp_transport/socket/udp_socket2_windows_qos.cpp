// The operations of UdpSocket2Windows that open it, with or without QoS, and mark its traffic.

#include <algorithm>
#include <optional>
#include <vector>

#include "udp_transport/socket/udp_socket2_windows.h"

// After the Winsock headers, which it needs.
#include <qossp.h>

namespace kavrel {
namespace {

constexpr int kNt4TosOption = 8;

// The sizes that the QoS provider expects to be told.
constexpr ULONG kQosIpV4AddressSize = 16;
constexpr ULONG kQosIpV6AddressSize = 32;

std::optional<WSAPROTOCOL_INFOW> FindQosProtocol(int family) {
  DWORD bytes = 0;
  WSAEnumProtocolsW(nullptr, nullptr, &bytes);  // Fails, and tells the size.
  std::vector<WSAPROTOCOL_INFOW> protocols(bytes / sizeof(WSAPROTOCOL_INFOW) + 1);
  const int count = WSAEnumProtocolsW(nullptr, protocols.data(), &bytes);
  protocols.resize(static_cast<size_t>(std::max(count, 0)));

  for (const WSAPROTOCOL_INFOW& protocol : protocols) {
    if (protocol.iAddressFamily == family && protocol.iProtocol == IPPROTO_UDP &&
        (protocol.dwServiceFlags1 & XP1_QOS_SUPPORTED) != 0) {
      return protocol;
    }
  }
  return std::nullopt;
}

}  // namespace

bool UdpSocket2Windows::OpenQosSocket(int family, bool disableGQOS) {
  std::optional<WSAPROTOCOL_INFOW> protocol = disableGQOS ? std::nullopt : FindQosProtocol(family);
  if (!protocol) {
    _trace.Error("UdpSocket2Windows::UdpSocket2Windows(), SOCKET_ERROR_NO_QOS, !bProtocolFound");
    return false;
  }
  _socket = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &*protocol, 0,
                       WSA_FLAG_OVERLAPPED);
  if (_socket == INVALID_SOCKET) {
    _trace.Error("UdpSocket2Windows::UdpSocket2Windows(), SOCKET_ERROR_NO_QOS");
  }
  return _socket != INVALID_SOCKET;
}

void UdpSocket2Windows::OpenPlainSocket(int family) {
  _socket = WSASocketW(family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED);
  if (_socket == INVALID_SOCKET) {
    _trace.Error("UdpSocket2Windows::UdpSocket2Windows(), INVALID_SOCKET, WSAerror: %d",
                 WSAGetLastError());
    return;
  }
  // Without a buffer of its own the system sends straight from the I/O context.
  const int sendBufferBytes = 0;
  if (setsockopt(_socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&sendBufferBytes),
                 static_cast<int>(sizeof(sendBufferBytes))) != 0) {
    _trace.Error("UdpSocket2Windows::UdpSocket2Windows(), SOCKET_ERROR, WSAerror: %d",
                 WSAGetLastError());
  }
}

int32_t UdpSocket2Windows::SetTOS(int32_t DSCP) {
  const int32_t result = _flow.SetTrafficControl(DSCP, std::nullopt, LocalAddress());
  if (result == -1 && WindowsVersion::Current().IsNt4()) {
    // The traffic control's failure is the one reported, and SetSockopt() traces its own.
    static_cast<void>(SetSockopt(IPPROTO_IP, kNt4TosOption, &DSCP, sizeof(DSCP)));
  }
  return result;
}

int32_t UdpSocket2Windows::SetPCP(int32_t PCP) {
  return _flow.SetTrafficControl(std::nullopt, PCP, LocalAddress());
}

bool UdpSocket2Windows::SetQos(int32_t serviceType, const TrafficShape& shape,
                               const SocketAddress& stRemoteName, int32_t overrideDSCP) {
  if (!_qosCapable) {
    _trace.Error("UdpSocket2Windows::SetQos(), socket not capable of QOS");
    return false;
  }
  if (overrideDSCP == 0) return SetSystemQos(serviceType, shape.tokenRate, stRemoteName);

  const FLOWSPEC flow =
      MakeFlowSpec(static_cast<ULONG>(serviceType), static_cast<ULONG>(shape.tokenRate));
  const int32_t dscp = serviceType == SERVICETYPE_NOTRAFFIC ? 0 : overrideDSCP;
  return _flow.SetTrafficControl(dscp, std::nullopt, LocalAddress(), &flow, &flow) == 0;
}

bool UdpSocket2Windows::SetSystemQos(int32_t serviceType, int32_t tokenRate,
                                     const SocketAddress& peer) {
  QOS qos{};
  qos.SendingFlowspec =
      MakeFlowSpec(static_cast<ULONG>(serviceType), static_cast<ULONG>(tokenRate));
  qos.ReceivingFlowspec = MakeFlowSpec(static_cast<ULONG>(serviceType));

  // Before Vista the provider would reserve through RSVP, and has to be told the peer.
  const NativeAddress peerAddress(peer);
  QOS_DESTADDR destination{};
  if (WindowsVersion::Current().IsBeforeVista()) {
    qos.ReceivingFlowspec.ServiceType |= SERVICE_NO_QOS_SIGNALING;
    destination.ObjectHdr = {QOS_OBJECT_DESTADDR, sizeof(destination)};
    destination.SocketAddress = peerAddress.Get();
    destination.SocketAddressLength =
        peer.family == SocketAddress::Family::kIpV6 ? kQosIpV6AddressSize : kQosIpV4AddressSize;
    qos.ProviderSpecific = {sizeof(destination), reinterpret_cast<char*>(&destination)};
  }

  ScopedLock lock(*_lock);
  if (_socket == INVALID_SOCKET) return false;
  DWORD bytesReturned = 0;
  if (WSAIoctl(_socket, SIO_SET_QOS, &qos, sizeof(qos), nullptr, 0, &bytesReturned, nullptr,
               nullptr) == 0) {
    return true;
  }
  _trace.Error("UdpSocket2Windows::SetQos() WSAerror : %d", WSAGetLastError());
  return false;
}

// Has no family when the socket is closed or not bound.
SocketAddress UdpSocket2Windows::LocalAddress() const {
  ScopedLock lock(*_lock);
  NativeAddress address;
  int size = NativeAddress::kSize;
  if (_socket == INVALID_SOCKET || getsockname(_socket, address.Get(), &size) != 0) return {};
  return address.ToSocketAddress();
}

}  // namespace kavrel
