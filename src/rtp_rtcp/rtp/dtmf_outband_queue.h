// The telephone events that wait to be sent. Its owner locks it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kavrel {

struct DtmfOutbandEvent {
  uint8_t key = 0;  ///< The event code of RFC 2833.
  uint16_t lengthMs = 0;
  uint8_t level = 0;  ///< In -dBm0.
};

class DtmfOutbandQueue {
 public:
  /// False when the queue is full.
  [[nodiscard]] bool AddDtmf(const DtmfOutbandEvent& event) {
    if (_count == _ring.size()) return false;
    _ring[(_oldest + _count++) % _ring.size()] = event;
    return true;
  }

  std::optional<DtmfOutbandEvent> NextDtmf() {
    if (!PendingDtmf()) return std::nullopt;
    const DtmfOutbandEvent event = _ring[_oldest];
    _oldest = (_oldest + 1) % _ring.size();
    --_count;
    return event;
  }

  bool PendingDtmf() const { return _count > 0; }
  void ResetDtmf() { _count = 0; }

 private:
  std::array<DtmfOutbandEvent, 20> _ring;
  size_t _oldest = 0;
  size_t _count = 0;
};

}  // namespace kavrel
