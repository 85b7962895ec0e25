// Estimates how long received audio waits before it is heard.
#pragma once

#include <cstdint>

namespace kavrel::engine {

class DelayEstimator {
 public:
  /// Takes a packet that arrived while `playoutTimestamp` was being heard. False, with nothing
  /// changed, unless the RTP clock runs at 8, 16 or 32 kHz.
  [[nodiscard]] bool Update(uint32_t timestamp, uint16_t sequenceNumber, uint32_t playoutTimestamp,
                            int32_t clockHz);

  /// The average wait of a packet's first sample, plus the duration of a packet.
  int DelayMs() const { return _packetSpacingMs + static_cast<int>(_averageTenthsMs + 5) / 10; }

 private:
  uint32_t _averageTenthsMs = 0;
  int _packetSpacingMs = 20;
  uint32_t _lastReceivedTimestamp = 0;
  uint16_t _lastSequenceNumber = 0;
};

}  // namespace kavrel::engine
