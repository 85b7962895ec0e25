#include "udp_transport/traffic_control/traffic_flow.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace kavrel {
namespace {

constexpr ULONG kDefaultTokenRate = 1280000;  // Bytes per second.

// A TC_GEN_FLOW with the objects that follow it.
struct FlowRecord {
  FLOWSPEC sending;
  FLOWSPEC receiving;
  ULONG objectsLength;
  QOS_DS_CLASS dsClass;
  QOS_TRAFFIC_CLASS trafficClass;
};
static_assert(offsetof(FlowRecord, dsClass) == offsetof(TC_GEN_FLOW, TcObjects));

void CALLBACK IgnoreNotification(HANDLE /*clientContext*/, HANDLE /*interfaceContext*/,
                                 ULONG /*event*/, HANDLE /*subCode*/, ULONG /*size*/,
                                 void* /*buffer*/) {}

// The system's lists pack records of varying length, which need not be aligned.
template <typename T>
std::optional<T> ReadAt(std::span<const std::byte> bytes, size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

bool HasAddress(std::span<const std::byte> descriptor, LONG addressCount,
                const SocketAddress& local) {
  size_t offset = offsetof(TC_IFC_DESCRIPTOR, AddressListDesc.AddressList.Address);
  for (LONG i = 0; i < addressCount; ++i) {
    const std::optional<NETWORK_ADDRESS> header = ReadAt<NETWORK_ADDRESS>(descriptor, offset);
    if (!header) break;
    offset += offsetof(NETWORK_ADDRESS, Address);
    if (header->AddressType == NDIS_PROTOCOL_ID_TCP_IP) {
      const std::optional<NETWORK_ADDRESS_IP> ip = ReadAt<NETWORK_ADDRESS_IP>(descriptor, offset);
      if (ip && std::memcmp(&ip->in_addr, local.ip.data(), sizeof(ip->in_addr)) == 0) return true;
    }
    offset += header->AddressLength;
  }
  return false;
}

// The name of the first interface that has the address, or null. It points into `interfaces`.
wchar_t* FindInterface(std::span<const std::byte> interfaces, const SocketAddress& local) {
  if (local.family != SocketAddress::Family::kIpV4 || local.HasZeroIp()) return nullptr;
  while (const auto descriptor = ReadAt<TC_IFC_DESCRIPTOR>(interfaces, 0)) {
    if (descriptor->Length == 0 || descriptor->Length > interfaces.size()) break;
    if (HasAddress(interfaces.first(descriptor->Length),
                   descriptor->AddressListDesc.AddressList.AddressCount, local)) {
      return descriptor->pInterfaceName;
    }
    interfaces = interfaces.subspan(descriptor->Length);
  }
  return nullptr;
}

}  // namespace

FLOWSPEC MakeFlowSpec(ULONG serviceType, ULONG tokenRate) {
  return {.TokenRate = tokenRate,
          .TokenBucketSize = QOS_NOT_SPECIFIED,
          .PeakBandwidth = QOS_NOT_SPECIFIED,
          .Latency = QOS_NOT_SPECIFIED,
          .DelayVariation = QOS_NOT_SPECIFIED,
          .ServiceType = serviceType,
          .MaxSduSize = QOS_NOT_SPECIFIED,
          .MinimumPolicedSize = QOS_NOT_SPECIFIED};
}

void TrafficFlow::Marks::SetDscp(int32_t newDscp, const FLOWSPEC* sendSpec,
                                 const FLOWSPEC* receiveSpec) {
  dscp = newDscp;
  if (dscp == 0) {
    sending = receiving = MakeFlowSpec(SERVICETYPE_BESTEFFORT);
    return;
  }
  sending =
      sendSpec != nullptr ? *sendSpec : MakeFlowSpec(SERVICETYPE_BESTEFFORT, kDefaultTokenRate);
  sending.PeakBandwidth = POSITIVE_INFINITY_RATE;
  if (receiveSpec != nullptr) {
    receiving = *receiveSpec;
    receiving.TokenRate = QOS_NOT_SPECIFIED;
  } else {
    receiving = sending;
    receiving.PeakBandwidth = QOS_NOT_SPECIFIED;
    receiving.ServiceType = SERVICETYPE_CONTROLLEDLOAD;
  }
}

int32_t TrafficFlow::SetTrafficControl(std::optional<int32_t> dscp, std::optional<int32_t> pcp,
                                       const SocketAddress& local, const FLOWSPEC* sendSpec,
                                       const FLOWSPEC* receiveSpec) {
  const bool changesPcp = pcp && (pcp != _marks.pcp || _flow == nullptr);
  if (!dscp && !changesPcp) return 0;
  if (!_api) _api = TrafficControlWindows::GetInstance(_trace.Id());
  if (!_api) return -1;

  Marks marks = _marks;
  if (dscp) marks.SetDscp(*dscp, sendSpec, receiveSpec);
  if (pcp) marks.pcp = pcp;

  Remove();
  if (marks.dscp != 0 || marks.pcp) {
    if (const int32_t error = Install(marks, local); error != 0) {
      Remove();
      return error;
    }
  }
  _marks = marks;
  return 0;
}

// Innermost first: the system refuses to close an object that still holds another.
void TrafficFlow::Remove() {
  if (_filter != nullptr) _api->TcDeleteFilter(std::exchange(_filter, nullptr));
  if (_flow != nullptr) _api->TcDeleteFlow(std::exchange(_flow, nullptr));
  if (_interface != nullptr) _api->TcCloseInterface(std::exchange(_interface, nullptr));
  if (_client != nullptr) _api->TcDeregisterClient(std::exchange(_client, nullptr));
}

int32_t TrafficFlow::Install(const Marks& marks, const SocketAddress& local) {
  int32_t error = RegisterClient();
  if (error == 0) error = OpenInterface(local);
  if (error == 0) error = AddFlow(marks);
  if (error == 0) error = AddFilter(local);
  return error;
}

int32_t TrafficFlow::RegisterClient() {
  TCI_CLIENT_FUNC_LIST handlers{};
  handlers.ClNotifyHandler = &IgnoreNotification;
  HANDLE client = nullptr;
  const auto error = static_cast<int32_t>(
      _api->TcRegisterClient(CURRENT_TCI_VERSION, nullptr, &handlers, &client));
  if (error != 0) {
    _trace.Error("TcRegisterClient returned %d", error);
    return error;
  }
  _client = client;
  return 0;
}

int32_t TrafficFlow::OpenInterface(const SocketAddress& local) {
  ULONG size = 0;
  auto error = static_cast<int32_t>(_api->TcEnumerateInterfaces(_client, &size, nullptr));
  if (error == 0) return _trace.Fail("QOS faild since QOS is not installed on the interface");
  if (error != ERROR_INSUFFICIENT_BUFFER) return error;

  std::vector<std::byte> interfaces(size);
  error = static_cast<int32_t>(_api->TcEnumerateInterfaces(
      _client, &size, reinterpret_cast<TC_IFC_DESCRIPTOR*>(interfaces.data())));
  if (error != 0) {
    _trace.Error("Critical: error enumerating interfaces when passing in correct buffer size: %d",
                 error);
    return error;
  }
  wchar_t* const name =
      FindInterface(std::span(interfaces).first(std::min<size_t>(size, interfaces.size())), local);
  if (name == nullptr) return _trace.Fail("QOS faild since address is not found");

  HANDLE opened = nullptr;
  error = static_cast<int32_t>(_api->TcOpenInterfaceW(name, _client, nullptr, &opened));
  if (error != 0) {
    _trace.Error("Error opening interface: %d", error);
    return error;
  }
  _interface = opened;
  return 0;
}

int32_t TrafficFlow::AddFlow(const Marks& marks) {
  FlowRecord record = {
      .sending = marks.sending,
      .receiving = marks.receiving,
      .objectsLength = sizeof(QOS_DS_CLASS),
      .dsClass = {{QOS_OBJECT_DS_CLASS, sizeof(QOS_DS_CLASS)}, static_cast<ULONG>(marks.dscp)},
      .trafficClass = {}};
  if (marks.pcp) {
    record.objectsLength += sizeof(QOS_TRAFFIC_CLASS);
    record.trafficClass = {{QOS_OBJECT_TRAFFIC_CLASS, sizeof(QOS_TRAFFIC_CLASS)},
                           static_cast<ULONG>(*marks.pcp)};
  }
  HANDLE flow = nullptr;
  if (_api->TcAddFlow(_interface, nullptr, 0, reinterpret_cast<TC_GEN_FLOW*>(&record), &flow) !=
      0) {
    return -1;
  }
  _flow = flow;
  return 0;
}

int32_t TrafficFlow::AddFilter(const SocketAddress& local) {
  IP_PATTERN pattern{};
  std::memcpy(&pattern.SrcAddr, local.ip.data(), sizeof(pattern.SrcAddr));
  pattern.S_un.S_un_ports.s_srcport = htons(local.port);
  pattern.ProtocolId = IPPROTO_UDP;

  IP_PATTERN mask{};
  mask.SrcAddr = 0xFFFFFFFF;
  mask.S_un.S_un_ports.s_srcport = 0xFFFF;
  mask.ProtocolId = 0xFF;

  TC_GEN_FILTER record = {.AddressType = NDIS_PROTOCOL_ID_TCP_IP,
                          .PatternSize = sizeof(IP_PATTERN),
                          .Pattern = &pattern,
                          .Mask = &mask};
  HANDLE filter = nullptr;
  const auto error = static_cast<int32_t>(_api->TcAddFilter(_flow, &record, &filter));
  if (error == 0) _filter = filter;
  return error;
}

}  // namespace kavrel
