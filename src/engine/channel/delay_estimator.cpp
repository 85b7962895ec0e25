/*
 * Averages how far the timestamps of arriving packets lie ahead of the one being heard, and tracks
 * the spacing between packets; DelayMs() adds the two.
 */
#include "engine/channel/delay_estimator.h"

namespace kavrel::engine {
namespace {

// Beyond this the packet is really late, and the unsigned difference has wrapped.
constexpr uint32_t kMaxDelayMs = 5000;
constexpr int kMinPacketSpacingMs = 10;
constexpr int kMaxPacketSpacingMs = 60;

}  // namespace

bool DelayEstimator::Update(uint32_t timestamp, uint16_t sequenceNumber, uint32_t playoutTimestamp,
                            int32_t clockHz) {
  if (timestamp != playoutTimestamp) {
    if (clockHz != 8000 && clockHz != 16000 && clockHz != 32000) return false;
    const uint32_t ticksPerMs = clockHz / 1000;

    const uint32_t aheadMs = (timestamp - playoutTimestamp) / ticksPerMs;
    const uint32_t tenthsMs = aheadMs > kMaxDelayMs ? 0 : 10 * aheadMs;
    // Seven parts old to one part new, with 4 added for rounding: 200 and a new 400 give (1400 +
    // 400 + 4) / 8 = 225, or 22.5 ms.
    _averageTenthsMs = _averageTenthsMs == 0 ? tenthsMs : (7 * _averageTenthsMs + tenthsMs + 4) / 8;

    const auto spacingMs = static_cast<uint16_t>((timestamp - _lastReceivedTimestamp) / ticksPerMs);
    // Across a gap the difference would span several packets, so only directly consecutive ones
    // are measured.
    if (sequenceNumber == _lastSequenceNumber + 1 && spacingMs >= kMinPacketSpacingMs &&
        spacingMs <= kMaxPacketSpacingMs) {
      _packetSpacingMs = spacingMs;
    }
  }
  _lastReceivedTimestamp = timestamp;
  _lastSequenceNumber = sequenceNumber;
  return true;
}

}  // namespace kavrel::engine
