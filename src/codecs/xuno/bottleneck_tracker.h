// Estimates the bottleneck and the jitter of the incoming link from the spacing of its packets.
#pragma once

#include <cstdint>

namespace kavrel::xuno {

class BottleneckTracker {
 public:
  /// Times are in ticks of 16 kHz.
  struct Packet {
    int sequenceNumber = 0;
    int lengthMs = 0;
    uint32_t sendTime = 0;
    uint32_t arrivalTime = 0;
    int bytes = 0;
  };

  /// Starts from a rate, and the packet length that is usual for it.
  BottleneckTracker(int rateBps, int packetMs);

  void Update(const Packet& packet);

  const Packet& Previous() const { return _previous; }

  /// The estimate, lowered while packets keep arriving later than it predicts.
  int CautiousRateBps() const;

  /// Three times the mean jitter.
  float MaxDelayMs() const { return _maxDelayMs; }

  /// Of the two neighbouring rates, the one that brings the far end's running average closer to
  /// CautiousRateBps. It counts as sent. True for the higher one.
  bool SignalOneOf(float lowerBps, float higherBps);

 private:
  struct Jitter {
    float longTermMs = 10;  ///< Mean magnitude.
    float shortTermMs = 0;  ///< Mean, with its sign.
    float shortTermMagnitudeMs = 5;
  };

  /// A run of packets each of which took longer than the one before.
  struct Lateness {
    int count = 0;
    float sumTicks = 0;
    int holdoff = 0;  ///< Packets.
  };

  /// Since the last measurement.
  struct Timers {
    uint32_t lastUpdate = 0;
    uint32_t decayFrom = 0;
    int packets = 0;
  };

  /// Returns the factor by which to cut the estimate at once, or 1.
  float Track(const Packet& packet, float rateBps);
  void RestartTimers(uint32_t now);
  void DecayIfUnmeasured(const Packet& packet);
  float CutForSteadyLateness(float lateTicks, int packetMs);
  float CutForStall(float lateTicks);
  void Measure(const Packet& packet, float spacingTicks);
  void Cut(float factor);

  Packet _previous;
  float _previousRateBps = 1;
  float _headerRateBps;
  Timers _timers;
  int _updateCount = -9;  ///< Not above 0 while the first ten packets prime the timing.
  int _cutHoldoff = 0;    ///< Packets.
  Lateness _lateness;

  int _rateBps;
  float _secondsPerBit;    ///< With headers. This, not the rate, is what gets averaged.
  float _averageGrossBps;  ///< With headers.
  float _signalledBps;     ///< The far end's average of what it was told.
  Jitter _jitter;
  float _maxDelayMs = 10;
};

/// The weight of the past in the averages of what has been signalled.
inline constexpr double kSignalledMemory = 0.8999999985098839;

}  // namespace kavrel::xuno
