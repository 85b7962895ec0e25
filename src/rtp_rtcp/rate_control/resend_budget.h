// Keeps the rate of retransmissions below the target send rate. Its owner locks it.
#pragma once

#include <array>
#include <cstdint>

namespace kavrel {

class ResendBudget {
 public:
  /// Whether the resends of the last second stayed below the target. 0 is no target.
  bool NackResendAllowed(uint32_t nowMs, uint16_t targetKbps) const;

  /// Notes the answer to one NACK.
  void RecordNackResend(uint32_t bytes, uint32_t nowMs);

 private:
  struct Resend {
    uint32_t timeMs = 0;
    uint32_t bytes = 0;  ///< 0 in a slot not yet used.
  };

  std::array<Resend, 60> _resends{};  ///< Newest first.
};

}  // namespace kavrel
