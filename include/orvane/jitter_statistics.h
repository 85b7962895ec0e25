// What a channel's jitter buffer reports about the network and about its own work.
#pragma once

#include <cstdint>

namespace kavrel {

/// The state of the buffer now, and rates over a window that restarts at every read and after 60 s
/// at the latest. A rate is a share of the audio played, in Q14: 16384 is all of it.
struct NetworkStatistics {
  uint16_t bufferSizeMs = 0;           ///< Audio received and not yet played.
  uint16_t preferredBufferSizeMs = 0;  ///< The size that the buffer steers towards.
  uint16_t packetLossRate = 0;         ///< Audio that had not arrived when it was due.
  uint16_t discardRate = 0;            ///< Late packets, duplicates and unused redundant copies.
  uint16_t expandRate = 0;             ///< Audio made up by loss concealment.
  uint16_t preemptiveRate = 0;         ///< Audio added to let the buffer fill.
  uint16_t accelerateRate = 0;         ///< Audio removed to shorten the delay.
};

/// Totals since the receiver was initialised or the statistics were reset.
struct JitterStatistics {
  uint32_t bufferMinMs = UINT32_MAX;  ///< UINT32_MAX until something has been played.
  uint32_t bufferMaxMs = 0;
  uint32_t bufferAverageMs = 0;
  uint32_t timeStretchCount = 0;  ///< Pitch periods removed or added.
  uint32_t lateDiscardMs = 0;     ///< Audio in the packets that discardRate counts.
  uint32_t accelerateMs = 0;      ///< Audio removed to shorten the delay.
  uint32_t flushMs = 0;           ///< Audio dropped by an overflow or a change of stream.
  uint32_t comfortNoiseMs = 0;    ///< Pauses filled with concealment or comfort noise.
  uint32_t expandVoiceMs = 0;     ///< Concealment while it was audible.
  uint32_t expandNoiseMs = 0;     ///< Concealment after it had faded to background noise.

  /// Runs of concealment longer than 120, 250, 500 and 2000 ms, each in its highest class only.
  uint32_t longExpand120Count = 0;
  uint32_t longExpand250Count = 0;
  uint32_t longExpand500Count = 0;
  uint32_t longExpand2000Count = 0;
  uint32_t longestExpandMs = 0;

  /// Times between packets above 500, 1000 and 2000 ms, each in its highest class only.
  uint32_t delayPeak500Count = 0;
  uint32_t delayPeak1000Count = 0;
  uint32_t delayPeak2000Count = 0;
  uint32_t delayPeakMaxMs = 0;

  /// How long before it was due a speech packet arrived.
  uint32_t arrivalDelayMinMs = UINT32_MAX;  ///< UINT32_MAX until one has come early.
  uint32_t arrivalDelayMaxMs = 0;
  uint32_t arrivalDelayAverageMs = 0;
};

}  // namespace kavrel
