// The counters behind the network statistics and the jitter statistics.
#pragma once

#include <cstdint>

#include "jitter_buffer/sample_rate.h"
#include "orvane/jitter_statistics.h"

namespace kavrel::tesva {

class Statistics {
 public:
  // Packets.
  void PacketDiscarded();
  void PacketsFlushed(int count) { _totals.flushedPackets += count; }
  void PacketArrivedEarly(uint32_t ms);
  void PacketInterval(int64_t ms);

  // The control side, once a block or when something ends.
  void BlockPlayed(SampleRate rate);
  void BufferSize(uint32_t ms);
  void TimestampsLost(int count) { _window.lostTimestamps += count; }
  void TimeScaled() { ++_totals.record.timeStretchCount; }
  void ConcealmentEnded(uint32_t ms);
  void PauseEnded(uint32_t ms) { _totals.record.comfortNoiseMs += ms; }

  // The signal side. A merge that overlaps earlier concealment reports a negative count.
  void SamplesExpanded(int count, bool audible);
  void SamplesAdded(int count) { _window.addedSamples += count; }
  void SamplesRemoved(int count) { _window.removedSamples += count; }

  /// The five rates over the window. Counts of packets are converted with `packetSamples`.
  NetworkStatistics Rates(int packetSamples) const;
  void RestartWindow(SampleRate rate);

  JitterStatistics Totals(SampleRate rate, int packetSamples) const;
  void ResetTotals() { _totals = {}; }

 private:
  struct Window {
    int64_t playedTimestamps = 0;
    int64_t lostTimestamps = 0;
    int64_t discardedPackets = 0;
    int64_t expandedSamples = 0;
    int64_t addedSamples = 0;
    int64_t removedSamples = 0;
  };

  struct RunningTotals {
    JitterStatistics record;  ///< The fields that need no conversion when read.
    int64_t bufferAverageMsQ16 = 0;
    int bufferSizeCount = 0;
    int arrivalDelayCount = 0;
    int64_t discardedPackets = 0;
    int64_t flushedPackets = 0;
    int64_t expandedVoiceSamples = 0;
    int64_t expandedNoiseSamples = 0;
  };

  Window _window;
  RunningTotals _totals;
};

}  // namespace kavrel::tesva
