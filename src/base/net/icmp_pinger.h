// ICMP echo requests through the system's helper library.
#pragma once

#include <cstdint>
#include <memory>

namespace kavrel::base {

class IcmpPinger {
 public:
  enum class Result { kFailed = 0, kTooBig = 1, kTimedOut = 2, kSuccess = 3 };

  /// What the IP and ICMP headers add to the data.
  static constexpr uint16_t kHeaderBytes = 28;

  IcmpPinger();
  ~IcmpPinger();

  bool IsUsable() const;

  /// `ip` is in host order.
  [[nodiscard]] Result Ping(uint32_t ip, uint16_t dataBytes, uint32_t timeoutMs, uint8_t timeToLive,
                            bool allowFragments);

 private:
  struct Helper;
  const std::unique_ptr<Helper> _helper;
};

}  // namespace kavrel::base
