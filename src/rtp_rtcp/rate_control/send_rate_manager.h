// Chooses the send bitrate from what the far end reports: loss, round-trip time and TMMBR limits.
// Any thread may call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/critical_section.h"

namespace kavrel {

/// A decision, with the network conditions behind it.
struct SendRate {
  uint32_t bitrateBps = 0;
  uint8_t fractionLost = 0;
  uint16_t roundTripTimeMs = 0;
  uint16_t bwEstimateKbitMin = 0;  ///< The TMMBR bounds; 0 when there are none.
  uint16_t bwEstimateKbitMax = 0;
};

class SendRateManager {
 public:
  /// Starts the control. A maximum of 0 means none.
  void SetSendBitrate(uint32_t startBitrateBps, uint16_t minBitrateKbit, uint16_t maxBitrateKbit);

  /// Stores the bounds, and gives the new rate if they force it down.
  std::optional<SendRate> ApplyTmmbrBounds(uint16_t minBitrateKbit, uint16_t maxBitrateKbit);

  /// Gives the new rate, or nothing before the control is started. A default module takes its rate
  /// from its children, so for it the bitrate given is 0.
  std::optional<SendRate> ApplyLossReport(uint32_t extendedHighSeqNum, bool defaultModule,
                                          uint8_t fractionLost, uint16_t roundTripTimeMs);

 private:
  /// Reports that cover few packets are pooled, since one loss among them would look dramatic.
  struct LossAverage {
    uint8_t Update(uint32_t extendedHighSeqNum, uint8_t fractionLost);

    uint32_t lastExtendedHighSeqNum = 0;
    bool lastReportAllLost = false;
    uint8_t lastLoss = 0;
    uint64_t lostPacketsQ8 = 0;
    uint64_t expectedPackets = 0;
  };

  uint32_t ShapedBitrate(uint8_t loss) const;

  const std::unique_ptr<CriticalSection> _lock = CriticalSection::Create();
  SendRate _current;  ///< A bitrate of 0: not started.
  uint32_t _minConfiguredBps = 0;
  uint32_t _maxConfiguredBps = 0;
  LossAverage _loss;
};

}  // namespace kavrel
