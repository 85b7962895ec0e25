// What a channel's RTP/RTCP module has measured, in the API's terms.
#pragma once

#include <cstdint>

#include "engine/channel/channel_core.h"
#include "orvane/call_report.h"
#include "orvane/rtp_rtcp.h"

namespace kavrel::engine {

class ReceivePath;

/// Except for a missing sender report, what is not known yet is traced and reads 0 or -1.
class RtpReports : private ChannelPart {
 public:
  RtpReports(const ChannelLog& log, AudioCodingModule& acm, RtpRtcp& rtp,
             const ReceivePath& receive)
      : ChannelPart(log), _acm(acm), _rtp(rtp), _receive(receive) {}

  [[nodiscard]] int GetRemoteRTCPData(uint32_t& ntpHigh, uint32_t& ntpLow, uint32_t& timestamp,
                                      uint32_t& playoutTimestamp, uint32_t* jitter,
                                      uint16_t* fractionLost) const;
  [[nodiscard]] int GetRTPStatistics(uint32_t& averageJitterMs, uint32_t& maxJitterMs,
                                     uint32_t& discardedPackets) const;
  [[nodiscard]] int GetRTPStatistics(RTCPStatistics& stats) const;
  [[nodiscard]] int GetRoundTripTimeSummary(StatValue& delaysMs) const;
  void ResetRTCPStatistics();

 private:
  struct Reception {
    uint8_t fractionLost = 0;
    uint32_t cumulativeLost = 0;
    uint32_t extendedMax = 0;
    uint32_t jitter = 0;  ///< In RTP timestamp units, as is the next.
    uint32_t maxJitter = 0;
  };

  /// All zero if the module cannot tell, which is warned of with `failure`.
  Reception ReadReception(const char* failure) const;
  int CurrentRoundTripMs() const;
  void ReadDataCounters(RTCPStatistics& stats) const;

  AudioCodingModule& _acm;  ///< Its playout rate turns jitter into milliseconds.
  RtpRtcp& _rtp;
  const ReceivePath& _receive;
};

}  // namespace kavrel::engine
