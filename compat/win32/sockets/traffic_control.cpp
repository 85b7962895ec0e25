/*
 * Provides a traffic.dll that records what is asked of it instead of shaping traffic. A
 * process-wide Recorder maps handles to clients, interfaces, flows and filters, each of which
 * names its holder. Most exports pass through CallOn or Delete, which check the handle's kind
 * under the recorder's mutex before anything is changed. A RecordingTrafficControl installs the
 * library and starts an empty record, and its methods read copies back. QoS requests arrive apart
 * from the exports, through RecordQosRequest, but share the same recorder.
 */
#include "sockets/traffic_control.h"

#include <arpa/inet.h>
#include <qossp.h>
#include <traffic.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <variant>

#include "kernel/faults.h"
#include "kernel/process_wide.h"
#include "sockets/socket.h"
#include "win32_control.h"

namespace win32 {
namespace {

using Interface = RecordingTrafficControl::Interface;
using Flow = RecordingTrafficControl::Flow;
using Filter = RecordingTrafficControl::Filter;

constexpr uint16_t kOtherAddressType = 0xFF;

struct Client {};

/// Clients hold interfaces, which hold flows, which hold filters.
struct Object {
  // Stays null for a client, which is at the top.
  HANDLE holder = nullptr;
  // Client comes first, so an Object made from {} is a client; RegisterClient uses this.
  std::variant<Client, Interface, Flow, Filter> content;
};

struct Recorder {
  // Null both for an unknown handle and for one of another kind, so a flow's handle cannot pass as
  // an interface's.
  template <typename Kind>
  Kind* Find(HANDLE handle) {
    const auto found = objects.find(handle);
    return found != objects.end() ? std::get_if<Kind>(&found->second.content) : nullptr;
  }

  // Handles count up from 1 and are not reused, even when a new recording clears the objects. A
  // handle left from an earlier one is therefore not found, and the map's order is the order of
  // creation.
  ULONG Add(Object object, HANDLE* handle) {
    *handle = reinterpret_cast<HANDLE>(++lastHandle);
    objects.emplace(*handle, std::move(object));
    return NO_ERROR;
  }

  std::mutex mutex;
  bool installed = false;
  std::vector<Interface> interfaces;
  std::map<HANDLE, Object> objects;
  uintptr_t lastHandle = 0;
  std::vector<RecordingTrafficControl::QosRequest> qosRequests;
};

// The action must not call WithRecorder again, as the mutex is not recursive. Its result is
// returned by value, so a member such as the list of requests is copied while the lock is held.
template <typename Action>
auto WithRecorder(Action action) {
  auto& recorder = ProcessWide<Recorder>();
  const std::lock_guard lock(recorder.mutex);
  return action(recorder);
}

// The frame of an export that works on an object of that kind.
template <typename Kind, typename Action>
ULONG CallOn(std::string_view call, HANDLE handle, Action action) {
  if (MustFail(call)) return ERROR_NOT_ENOUGH_MEMORY;
  return WithRecorder([&](Recorder& recorder) -> ULONG {
    // The action runs under the same lock as this check, so it may look the handle up again and
    // use the result without testing it.
    return recorder.Find<Kind>(handle) != nullptr ? action(recorder) : ERROR_INVALID_HANDLE;
  });
}

template <typename Kind>
ULONG Delete(HANDLE handle) {
  return WithRecorder([&](Recorder& recorder) {
    if (recorder.Find<Kind>(handle) == nullptr) return ERROR_INVALID_HANDLE;
    for (const auto& entry : recorder.objects) {
      // An object that still holds others cannot go, so callers must delete from the bottom up:
      // filters, then their flow, its interface and at last the client.
      if (entry.second.holder == handle) return ERROR_INVALID_PARAMETER;
    }
    recorder.objects.erase(handle);
    return NO_ERROR;
  });
}

void Append(std::vector<char>& bytes, const void* data, size_t size) {
  bytes.resize(bytes.size() + size);
  std::memcpy(bytes.data() + bytes.size() - size, data, size);
}

template <typename Address>
void AppendAddress(std::vector<char>& bytes, uint16_t type, const Address& address) {
  const NETWORK_ADDRESS header = {sizeof(address), type};
  // Only the part before the address is taken from the header, as the address itself follows with
  // its real size. The length in the header counts that address alone.
  Append(bytes, &header, offsetof(NETWORK_ADDRESS, Address));
  Append(bytes, &address, sizeof(address));
}

void AppendDescriptor(std::vector<char>& bytes, Interface& described) {
  std::vector<char> addresses;
  for (const std::string& text : described.addresses) {
    // Each text is tried as IPv4 first and then as IPv6.
    if (NETWORK_ADDRESS_IP v4{}; inet_pton(AF_INET, text.c_str(), &v4.in_addr) == 1) {
      AppendAddress(addresses, NDIS_PROTOCOL_ID_TCP_IP, v4);
    } else if (sockaddr_in6 v6{}; inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
      AppendAddress(addresses, kOtherAddressType, v6);
    }
  }
  constexpr size_t kHeaderSize = offsetof(TC_IFC_DESCRIPTOR, AddressListDesc.AddressList.Address);
  // A descriptor is never shorter than its structure, even with few or no addresses. The address
  // bytes are filled up with zeros below, so that the stated length is exactly what gets appended
  // and leads a reader to the next descriptor.
  const size_t length = std::max(kHeaderSize + addresses.size(), sizeof(TC_IFC_DESCRIPTOR));
  // The name is not copied into the buffer: the pointer leads into the recorder's own interface,
  // and holds until the next recording replaces the list.
  TC_IFC_DESCRIPTOR descriptor = {static_cast<ULONG>(length), described.name.data()};
  descriptor.AddressListDesc.AddressList.AddressCount =
      static_cast<LONG>(described.addresses.size());
  Append(bytes, &descriptor, kHeaderSize);
  addresses.resize(length - kHeaderSize);
  Append(bytes, addresses.data(), addresses.size());
}

// False unless the objects are a well-formed list of DS and traffic classes.
bool ReadFlowObjects(const TC_GEN_FLOW& record, Flow& flow) {
  // Equal sizes let one stride and one structure serve for both kinds of object.
  static_assert(sizeof(QOS_DS_CLASS) == sizeof(QOS_TRAFFIC_CLASS));
  const auto* const objects =
      reinterpret_cast<const char*>(&record) + offsetof(TC_GEN_FLOW, TcObjects);
  // An empty list passes and leaves the flow without either class. A length that is no whole
  // number of objects is refused, so the loop cannot read past the end.
  if (record.TcObjectsLength % sizeof(QOS_DS_CLASS) != 0) return false;
  for (size_t at = 0; at < record.TcObjectsLength; at += sizeof(QOS_DS_CLASS)) {
    QOS_DS_CLASS object;
    std::memcpy(&object, objects + at, sizeof(object));
    const auto [type, length] = object.ObjectHdr;
    // Each object must state its own size as well. If a type comes twice, the later value wins.
    if (length != sizeof(object)) return false;
    if (type != QOS_OBJECT_DS_CLASS && type != QOS_OBJECT_TRAFFIC_CLASS) return false;
    (type == QOS_OBJECT_DS_CLASS ? flow.dsField : flow.trafficClass) = object.DSField;
  }
  return true;
}

ULONG RegisterClient(ULONG version, HANDLE, TCI_CLIENT_FUNC_LIST* handlers, HANDLE* client) {
  if (MustFail("TcRegisterClient")) return ERROR_NOT_ENOUGH_MEMORY;
  // A client must bring a notification handler, although it is not kept.
  if (version != CURRENT_TCI_VERSION || !handlers->ClNotifyHandler) return ERROR_INVALID_PARAMETER;
  return WithRecorder([&](Recorder& recorder) { return recorder.Add({}, client); });
}

ULONG EnumerateInterfaces(HANDLE client, ULONG* bufferBytes, TC_IFC_DESCRIPTOR* buffer) {
  return CallOn<Client>("TcEnumerateInterfaces", client, [&](Recorder& recorder) {
    std::vector<char> bytes;
    for (Interface& described : recorder.interfaces) AppendDescriptor(bytes, described);
    // The size needed is written back whether or not the buffer is large enough, so a caller can
    // pass 0, read the size and call again.
    const bool fits = bytes.size() <= *bufferBytes;
    *bufferBytes = static_cast<ULONG>(bytes.size());
    if (!fits) return ERROR_INSUFFICIENT_BUFFER;
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(buffer));
    return NO_ERROR;
  });
}

ULONG OpenInterface(wchar_t* name, HANDLE client, HANDLE, HANDLE* opened) {
  return CallOn<Client>("TcOpenInterfaceW", client, [&](Recorder& recorder) {
    for (const Interface& candidate : recorder.interfaces) {
      // Every opening adds its own copy of the interface under a new handle, so two openings of
      // one name are closed separately.
      if (candidate.name == name) return recorder.Add({client, candidate}, opened);
    }
    return ERROR_INVALID_PARAMETER;
  });
}

ULONG AddFlow(HANDLE opened, HANDLE, ULONG, TC_GEN_FLOW* record, HANDLE* handle) {
  return CallOn<Interface>("TcAddFlow", opened, [&](Recorder& recorder) {
    Flow flow = {recorder.Find<Interface>(opened)->name, record->SendingFlowspec,
                 record->ReceivingFlowspec};
    // A malformed list adds no flow and leaves the caller's handle untouched.
    if (!ReadFlowObjects(*record, flow)) return ERROR_INVALID_PARAMETER;
    return recorder.Add({opened, flow}, handle);
  });
}

ULONG AddFilter(HANDLE flow, TC_GEN_FILTER* record, HANDLE* handle) {
  return CallOn<Flow>("TcAddFilter", flow, [&](Recorder& recorder) {
    // The size is checked before the pattern and the mask are read as IP_PATTERN. The one size
    // applies to both.
    if (record->PatternSize != sizeof(IP_PATTERN)) return ERROR_INVALID_PARAMETER;
    const Filter filter = {record->AddressType, *static_cast<IP_PATTERN*>(record->Pattern),
                           *static_cast<IP_PATTERN*>(record->Mask)};
    return recorder.Add({flow, filter}, handle);
  });
}

Exports TrafficExports() {
  return {Export("TcRegisterClient", &RegisterClient),
          Export("TcDeregisterClient", &Delete<Client>),
          Export("TcEnumerateInterfaces", &EnumerateInterfaces),
          Export("TcOpenInterfaceW", &OpenInterface),
          Export("TcCloseInterface", &Delete<Interface>),
          Export("TcAddFlow", &AddFlow),
          Export("TcDeleteFlow", &Delete<Flow>),
          Export("TcAddFilter", &AddFilter),
          Export("TcDeleteFilter", &Delete<Filter>)};
}

}  // namespace

bool QosProviderInstalled() {
  return WithRecorder([](Recorder& recorder) { return recorder.installed; });
}

int RecordQosRequest(uint16_t localPort, const QOS& qos) {
  RecordingTrafficControl::QosRequest request = {localPort, qos.SendingFlowspec,
                                                 qos.ReceivingFlowspec};
  // Without provider data the request is still recorded, only with no peer port filled in.
  if (qos.ProviderSpecific.len != 0) {
    const auto* const object = reinterpret_cast<const QOS_DESTADDR*>(qos.ProviderSpecific.buf);
    // The length is tested first, so the object's fields are read only if the buffer really holds
    // one. A request that fails here is not recorded.
    if (qos.ProviderSpecific.len != sizeof(*object) ||
        object->ObjectHdr.ObjectType != QOS_OBJECT_DESTADDR ||
        object->SocketAddressLength < sizeof(sockaddr_in)) {
      return WSAEINVAL;
    }
    request.peerPort = PortOf(*object->SocketAddress);
  }
  WithRecorder([&](Recorder& recorder) { recorder.qosRequests.push_back(request); });
  return 0;
}

// The old objects and requests go, but lastHandle runs on.
RecordingTrafficControl::RecordingTrafficControl(std::vector<Interface> interfaces)
    : _library("traffic.dll", TrafficExports()) {
  WithRecorder([&](Recorder& recorder) {
    recorder.installed = true;
    recorder.interfaces = std::move(interfaces);
    recorder.objects.clear();
    recorder.qosRequests.clear();
  });
}

RecordingTrafficControl::~RecordingTrafficControl() {
  // The record itself stays until the next constructor clears it.
  WithRecorder([](Recorder& recorder) { recorder.installed = false; });
}

std::vector<Flow> RecordingTrafficControl::Flows() const {
  std::map<HANDLE, Flow> byHandle;
  WithRecorder([&](Recorder& recorder) {
    for (const auto& [handle, object] : recorder.objects) {
      if (const auto* flow = std::get_if<Flow>(&object.content)) byHandle[handle] = *flow;
      if (const auto* filter = std::get_if<Filter>(&object.content)) {
        // Filters are kept as objects of their own and joined to their flow only here. A flow is
        // always older than its filters, so it has the lower handle and is already in place: with
        // flow 3 and filters 4 and 5, entry 3 is assigned first and then gains both. The other
        // order would overwrite the filters.
        byHandle[object.holder].filters.push_back(*filter);
      }
    }
  });
  std::vector<Flow> flows;
  for (auto& entry : byHandle) flows.push_back(std::move(entry.second));
  return flows;
}

// Clients and interfaces count too, so 0 means that everything opened was also closed.
int RecordingTrafficControl::OpenObjects() const {
  return WithRecorder([](Recorder& recorder) { return static_cast<int>(recorder.objects.size()); });
}

std::vector<RecordingTrafficControl::QosRequest> RecordingTrafficControl::QosRequests() const {
  return WithRecorder([](Recorder& recorder) { return recorder.qosRequests; });
}

}  // namespace win32
