#include "rtp_rtcp/rate_control/resend_budget.h"

#include <algorithm>

namespace kavrel {

bool ResendBudget::NackResendAllowed(uint32_t nowMs, uint16_t targetKbps) const {
  constexpr uint32_t kWindowMs = 1000;
  if (targetKbps == 0) return true;

  uint64_t bytes = 0;
  size_t recent = 0;
  for (const Resend& resend : _resends) {
    if (resend.bytes == 0 || nowMs - resend.timeMs > kWindowMs) break;
    bytes += resend.bytes;
    ++recent;
  }
  // When even the oldest entry is recent, the list covers less than the window.
  const uint32_t spanMs = recent == _resends.size() ? nowMs - _resends.back().timeMs : kWindowMs;
  return bytes * 8 < uint64_t{targetKbps} * spanMs;
}

void ResendBudget::RecordNackResend(uint32_t bytes, uint32_t nowMs) {
  if (bytes == 0) return;
  std::shift_right(_resends.begin(), _resends.end(), 1);
  _resends.front() = {nowMs, bytes};
}

}  // namespace kavrel
