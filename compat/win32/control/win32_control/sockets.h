// Control of the stand-in's sockets, and a traffic.dll and QoS provider that record.
#pragma once

#include <traffic.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win32_control/kernel.h"

namespace win32 {

/// Overlapped receives that wait for a datagram on sockets bound to the port.
int PendingReceiveCount(uint16_t port);

/// Aborts them, as the system does with the calls of a thread that exits.
void AbortPendingReceives(uint16_t port);

/// While one exists, it is the way that every ICMP echo request takes; otherwise that is an
/// Ethernet whose hosts answer. No packet is sent. There is one at a time.
class SimulatedPath {
 public:
  struct EchoRequest {
    uint32_t ip = 0;  ///< Host order.
    std::string data;
    int timeToLive = 0;
    bool dontFragment = false;
    uint32_t timeoutMs = 0;
  };

  /// A request that fits ends with `status`: 0 for a reply, or an error such as IP_REQ_TIMED_OUT.
  explicit SimulatedPath(size_t mtu, uint32_t status = 0);
  SimulatedPath(const SimulatedPath&) = delete;
  SimulatedPath& operator=(const SimulatedPath&) = delete;
  ~SimulatedPath();

  std::vector<EchoRequest> Requests() const;
};

/// While one exists, the system directory has a traffic.dll and Winsock has a QoS provider for UDP.
/// They mark no packets. As on Windows, an object that still holds another cannot be closed. There
/// is one at a time.
class RecordingTrafficControl {
 public:
  struct Interface {
    std::wstring name;
    std::vector<std::string> addresses;  ///< IPv4 or IPv6.
  };

  struct Filter {
    uint16_t addressType = 0;
    IP_PATTERN pattern{};
    IP_PATTERN mask{};
  };

  struct Flow {
    std::wstring interfaceName;
    FLOWSPEC sending{};
    FLOWSPEC receiving{};
    std::optional<ULONG> dsField;
    std::optional<ULONG> trafficClass;
    std::vector<Filter> filters;
  };

  /// One SIO_SET_QOS.
  struct QosRequest {
    uint16_t localPort = 0;
    FLOWSPEC sending{};
    FLOWSPEC receiving{};
    std::optional<uint16_t> peerPort;  ///< From the destination object, if there is one.
  };

  explicit RecordingTrafficControl(std::vector<Interface> interfaces = {{L"lo", {"127.0.0.1"}}});
  ~RecordingTrafficControl();

  /// Those that exist now, oldest first.
  std::vector<Flow> Flows() const;
  /// Clients, interfaces, flows and filters that have not been given back.
  int OpenObjects() const;
  std::vector<QosRequest> QosRequests() const;

 private:
  InstalledLibrary _library;
};

}  // namespace win32
