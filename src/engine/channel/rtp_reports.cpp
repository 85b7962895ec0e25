/*
 * Collects what the RTP/RTCP module, the ACM and ReceivePath know about a call and converts it for
 * the API. The getters keep no results of their own, so each call reads afresh. A figure that
 * cannot be had is traced or warned of and the call still returns 0; only GetRemoteRTCPData() can
 * fail, for want of a sender report. Round-trip and report-block lookups go by the remote SSRC,
 * where 0 means that no RTP packet has come in yet.
 */
#include "engine/channel/rtp_reports.h"

#include "engine/channel/receive_path.h"

namespace kavrel::engine {
namespace {

// Holds the four values that RTT() fills in together, so that each caller can pick those it needs.
// They count only if Read() returned true.
struct RoundTrip {
  bool Read(const RtpRtcp& rtp, uint32_t remoteSsrc) {
    return rtp.RTT(remoteSsrc, &latestMs, &averageMs, &minMs, &maxMs) == 0;
  }

  uint16_t latestMs = 0;
  uint16_t averageMs = 0;
  uint16_t minMs = 0;
  uint16_t maxMs = 0;
};

}  // namespace

int RtpReports::GetRemoteRTCPData(uint32_t& ntpHigh, uint32_t& ntpLow, uint32_t& timestamp,
                                  uint32_t& playoutTimestamp, uint32_t* jitter,
                                  uint16_t* fractionLost) const {
  RTCPSenderInfo sender;
  // Asked for first, so on failure none of the caller's outputs has been touched.
  if (_rtp.RemoteRTCPStat(&sender) != 0) {
    return _statistics.Fail(ORV_RTP_RTCP_MODULE_ERROR,
                            "GetRemoteRTCPData() failed to retrieve sender info for remoteside");
  }
  ntpHigh = sender.ntpSeconds;
  ntpLow = sender.ntpFraction;
  timestamp = sender.rtpTimestamp;
  // The position noted when the last RTCP packet arrived, not the one at the time of this call.
  playoutTimestamp = _receive.RtcpPlayoutTimestamp();
  _trace.StateInfo("GetRemoteRTCPData() => NTPHigh=%u, NTPLow=%u, timestamp=%u", ntpHigh, ntpLow,
                   timestamp);
  _trace.StateInfo("GetRemoteRTCPData() => playoutTimestamp=%u", playoutTimestamp);
  // Both pointers are optional. With neither given, the report block is not looked up, nor its
  // absence warned of.
  if (!jitter && !fractionLost) return 0;

  RTCPReportBlock block;
  const uint32_t remoteSsrc = _rtp.RemoteSSRC();
  // The sender's figures are already delivered by now, so a missing report block costs a warning
  // and not the call.
  if (remoteSsrc == 0 || _rtp.RemoteRTCPStat(remoteSsrc, &block) != 0) {
    _trace.Warning(
        "GetRemoteRTCPData() failed to measure statistics dueto lack of received RTP and/or RTCP "
        "packets");
  }
  if (jitter) {
    *jitter = block.jitter;
    _trace.StateInfo("GetRemoteRTCPData() => jitter = %u", *jitter);
  }
  if (fractionLost) {
    *fractionLost = block.fractionLost;
    _trace.StateInfo("GetRemoteRTCPData() => fractionLost = %u", *fractionLost);
  }
  return 0;
}

int RtpReports::GetRTPStatistics(uint32_t& averageJitterMs, uint32_t& maxJitterMs,
                                 uint32_t& discardedPackets) const {
  const Reception reception =
      ReadReception("GetRTPStatistics() failed to read RTP statistics from theRTP/RTCP module");
  // Jitter is counted in RTP ticks, so it is divided by the ticks in a millisecond. At 16000 Hz
  // that is 16, and a jitter of 87 gives 5 ms, rounded down; for G.722 the clock is 8000 and the
  // same 87 gives 10 ms. The condition guards the division against zero.
  if (const int32_t ticksPerMs = _receive.RtpClockHz(_acm.PlayoutFrequency()) / 1000;
      ticksPerMs > 0) {
    averageJitterMs = reception.jitter / ticksPerMs;
    maxJitterMs = reception.maxJitter / ticksPerMs;
  }
  discardedPackets = _receive.DiscardedPackets();
  _trace.StateInfo(
      "GetRTPStatistics() => averageJitterMs = %u, maxJitterMs = %u,discardedPackets = %u)",
      averageJitterMs, maxJitterMs, discardedPackets);
  return 0;
}

int RtpReports::GetRTPStatistics(RTCPStatistics& stats) const {
  const Reception reception =
      ReadReception("GetRTPStatistics() failed to read RTP statistics from the RTP/RTCP module");
  stats.fractionLost = reception.fractionLost;
  stats.cumulativeLost = reception.cumulativeLost;
  stats.extendedMax = reception.extendedMax;
  // Stays in RTP ticks, unlike in the other overload, which converts to milliseconds.
  stats.jitterSamples = reception.jitter;
  _trace.StateInfo(
      "GetRTPStatistics() => fractionLost=%u, cumulativeLost=%u,extendedMax=%u, jitterSamples=%u)",
      stats.fractionLost, stats.cumulativeLost, stats.extendedMax, stats.jitterSamples);

  stats.rttMs = CurrentRoundTripMs();
  _trace.StateInfo("GetRTPStatistics() => rttMs=%d", stats.rttMs);
  ReadDataCounters(stats);
  return 0;
}

int RtpReports::GetRoundTripTimeSummary(StatValue& delaysMs) const {
  TraceEntry("GetRoundTripTimeSummary");
  // Set before any check, so that an early return or a failed read leaves -1, which cannot be
  // taken for a measured time.
  delaysMs = {-1, -1, -1};
  if (_rtp.RTCP() == RTCPMethod::kOff) {
    _trace.Warning(
        "Channel::GetRoundTripTimeSummary() RTCP is disabled => valid RTT measurements cannot be "
        "retrieved");
    return 0;
  }
  const uint32_t remoteSsrc = _rtp.RemoteSSRC();
  if (remoteSsrc == 0) {
    _trace.Warning(
        "Channel::GetRoundTripTimeSummary() unable to measure RTT since no RTP packet has been "
        "received yet");
  }
  if (RoundTrip trip; trip.Read(_rtp, remoteSsrc)) {
    // The order here is minimum, maximum, average, which differs from the order in which RTT()
    // fills them.
    delaysMs = {trip.minMs, trip.maxMs, trip.averageMs};
  } else {
    _trace.Warning("GetRoundTripTimeSummary unable to retrieve RTT values from the RTCP layer");
  }
  return 0;
}

// Covers the round-trip times of the present remote SSRC; no call is made here for the loss,
// jitter or data counters.
void RtpReports::ResetRTCPStatistics() {
  TraceEntry("ResetRTCPStatistics");
  // Without a report there is nothing to reset.
  static_cast<void>(_rtp.ResetRTT(_rtp.RemoteSSRC()));
}

RtpReports::Reception RtpReports::ReadReception(const char* failure) const {
  Reception reception;
  if (_rtp.StatisticsRTP(&reception.fractionLost, &reception.cumulativeLost, &reception.extendedMax,
                         &reception.jitter, &reception.maxJitter) == 0) {
    return reception;
  }
  _statistics.Warn(ORV_RTP_STATISTICS_ERROR, "%s", failure);
  // A fresh value is returned rather than the local one, which a failed call may have filled in
  // part.
  return {};
}

// Gives the latest measurement. Unknown is 0 here, not -1 as in GetRoundTripTimeSummary(), so a
// caller cannot tell it from a round trip under 1 ms.
int RtpReports::CurrentRoundTripMs() const {
  const uint32_t remoteSsrc = _rtp.RemoteSSRC();
  if (_rtp.RTCP() == RTCPMethod::kOff) {
    _trace.Warning(
        "GetRTPStatistics() RTCP is disabled => valid RTTmeasurements cannot be retrieved");
  } else if (remoteSsrc == 0) {
    _trace.Warning(
        "GetRTPStatistics() failed to measure RTT since noRTP packets have been received yet");
  } else if (RoundTrip trip; trip.Read(_rtp, remoteSsrc)) {
    return trip.latestMs;
  } else {
    _trace.Warning("GetRTPStatistics() failed to retrieve RTT fromthe RTP/RTCP module");
  }
  return 0;
}

void RtpReports::ReadDataCounters(RTCPStatistics& stats) const {
  uint32_t bytesSent = 0;
  uint32_t packetsSent = 0;
  uint32_t bytesReceived = 0;
  uint32_t packetsReceived = 0;
  // A failure is only traced. The fields are still written, from locals that start at zero, so
  // they do not keep what the caller had in them.
  if (_rtp.DataCountersRTP(&bytesSent, &packetsSent, &bytesReceived, &packetsReceived) != 0) {
    _trace.Warning(
        "GetRTPStatistics() failed to retrieve RTP datacounters =>output will not be complete");
  }
  stats.bytesSent = static_cast<int>(bytesSent);
  stats.packetsSent = static_cast<int>(packetsSent);
  stats.bytesReceived = static_cast<int>(bytesReceived);
  stats.packetsReceived = static_cast<int>(packetsReceived);
  _trace.StateInfo(
      "GetRTPStatistics() => bytesSent=%d, packetsSent=%d,bytesReceived=%d, packetsReceived=%d)",
      stats.bytesSent, stats.packetsSent, stats.bytesReceived, stats.packetsReceived);
}

}  // namespace kavrel::engine
