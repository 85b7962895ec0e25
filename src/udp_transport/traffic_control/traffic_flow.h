// Marks one socket's packets with a DSCP and an 802.1p priority: a traffic-control flow on the
// socket's interface, and a filter that steers the socket's packets into it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/trace.h"
#include "udp_transport/socket_address.h"
#include "udp_transport/traffic_control/traffic_control_windows.h"

namespace kavrel {

/// A flow of which nothing is known but these two figures.
FLOWSPEC MakeFlowSpec(ULONG serviceType, ULONG tokenRate = QOS_NOT_SPECIFIED);

/// Not thread-safe.
class TrafficFlow {
 public:
  explicit TrafficFlow(const Tracer& trace) : _trace(trace) {}
  ~TrafficFlow() { Remove(); }
  TrafficFlow(const TrafficFlow&) = delete;
  TrafficFlow& operator=(const TrafficFlow&) = delete;

  /// Rebuilds the flow of the socket bound to `local`; a mark that is not given stays as it is.
  /// `sendSpec` and `receiveSpec` replace the defaults of a non-zero `dscp`. Returns 0, or -1 or
  /// the system's error, and then leaves no flow.
  [[nodiscard]] int32_t SetTrafficControl(std::optional<int32_t> dscp, std::optional<int32_t> pcp,
                                          const SocketAddress& local,
                                          const FLOWSPEC* sendSpec = nullptr,
                                          const FLOWSPEC* receiveSpec = nullptr);

  /// Gives back everything that is registered with the system.
  void Remove();

 private:
  struct Marks {
    void SetDscp(int32_t newDscp, const FLOWSPEC* sendSpec, const FLOWSPEC* receiveSpec);

    FLOWSPEC sending = MakeFlowSpec(SERVICETYPE_BESTEFFORT);
    FLOWSPEC receiving = MakeFlowSpec(SERVICETYPE_BESTEFFORT);
    int32_t dscp = 0;
    std::optional<int32_t> pcp;
  };

  /// Each step returns 0, -1 or the system's error.
  [[nodiscard]] int32_t Install(const Marks& marks, const SocketAddress& local);
  [[nodiscard]] int32_t RegisterClient();
  [[nodiscard]] int32_t OpenInterface(const SocketAddress& local);
  [[nodiscard]] int32_t AddFlow(const Marks& marks);
  [[nodiscard]] int32_t AddFilter(const SocketAddress& local);

  const Tracer& _trace;
  TrafficControlWindows::Reference _api;  ///< Taken on first use.
  Marks _marks;                           ///< Those of the last call that succeeded.
  HANDLE _client = nullptr;
  HANDLE _interface = nullptr;
  HANDLE _flow = nullptr;
  HANDLE _filter = nullptr;
};

}  // namespace kavrel
