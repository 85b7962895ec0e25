// The lookup of a host name on a worker thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/messaging/signal_thread.h"
#include "base/net/net_address.h"

namespace kavrel::base {

/// The results may be read once the work-done signal has come.
class NameResolveTask final : public SignalThread {
 public:
  struct HostEntry {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<uint32_t> ips;  ///< Host order.
  };

  explicit NameResolveTask(NetAddress address) : _address(std::move(address)) {}

  /// 0 or a Winsock error.
  int Error() const { return _error; }
  /// After success it has the host's first IP.
  const NetAddress& Address() const { return _address; }
  /// Empty after a failure.
  const HostEntry& Entry() const { return _entry; }

 private:
  ~NameResolveTask() override = default;

  void DoWork() override;
  void OnWorkDone() override;

  NetAddress _address;
  HostEntry _entry;
  int _error = 0;
};

}  // namespace kavrel::base
