// Loss, jitter and counts of one incoming stream (RFC 3550, 6.4.1). Its owner locks it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/media_records.h"

namespace kavrel {

struct ReceptionReport {
  uint8_t fractionLost = 0;
  uint32_t cumulativeLost = 0;
  uint32_t extendedMax = 0;
  uint32_t jitter = 0;  ///< In timestamp units, as is the maximum.
  uint32_t maxJitter = 0;
};

/// When a packet was sampled and when it arrived, both on the stream's RTP clock.
struct PacketTiming {
  uint32_t timestamp = 0;
  uint32_t arrival = 0;
};

class ReceiveStatistics {
 public:
  void Reset() { *this = {}; }
  void ResetDataCounters();
  bool Started() const { return _started; }

  /// Whether that number would become the highest. One far behind restarts the sequence.
  bool IsInOrder(uint16_t sequenceNumber) const;

  /// Counts a packet that IsInOrder. `previous` is what its transit time is compared with.
  void CountInOrder(uint16_t sequenceNumber, size_t payloadBytes, PacketTiming timing,
                    PacketTiming previous);
  void CountOutOfOrder(size_t payloadBytes, bool retransmitted);

  /// Closes the report interval. With NACK on, retransmissions do not make up for losses, so that
  /// the sender learns the loss of the path itself. Nothing before the first packet.
  std::optional<ReceptionReport> NextReport(bool nackOn);
  const std::optional<ReceptionReport>& LastReport() const { return _lastReport; }

  uint32_t BytesReceived() const { return _bytesReceived; }
  uint32_t PacketsReceived() const { return _packetsReceived; }

 private:
  /// Since the last report.
  struct Interval {
    int32_t startSequenceNumber = 0;  ///< The highest before it.
    uint32_t inOrderPackets = 0;      ///< Reordered ones too.
    uint32_t oldPackets = 0;          ///< Retransmissions.
  };

  void CountData(size_t payloadBytes);
  void UpdateJitter(PacketTiming timing, PacketTiming previous);

  bool _started = false;
  uint16_t _maxSequenceNumber = 0;
  uint16_t _sequenceWraps = 0;
  int32_t _jitterQ4 = 0;
  Interval _interval;
  std::optional<ReceptionReport> _lastReport;

  uint32_t _bytesReceived = 0;
  uint32_t _packetsReceived = 0;
};

}  // namespace kavrel
