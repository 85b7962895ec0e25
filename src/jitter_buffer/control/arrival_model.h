// Three views of how irregularly packets arrive. Each turns the inter-arrival times (IAT), counted
// in packets, into the buffer level that would have bridged them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "jitter_buffer/sample_rate.h"

namespace kavrel::tesva {

inline constexpr int kMaxIntervalPackets = 64;

/// The distribution of the intervals. It learns fast at first and then forgets over about 1600
/// packets.
class IntervalHistogram {
 public:
  IntervalHistogram();

  void Add(int intervalPackets);

  /// The lowest level of at least 1 that intervals exceed with no more than that probability.
  int LevelFor(int32_t tailQ30) const;

 private:
  std::array<int32_t, kMaxIntervalPackets + 1> _probabilityQ30;
  int32_t _iatForgetFactorQ15 = 0;
};

/// Recognises delay spikes that come back every few seconds, as on a scanning wireless link. They
/// are too rare to show in the histogram, yet each would be heard.
class PeakDetector {
 public:
  void Elapse(int samples) { _samplesSincePeak += samples; }
  void SetPacketLength(int samples, SampleRate rate);

  /// Takes one interval and returns `level`, raised to the spikes' height while they recur.
  int Update(int intervalPackets, int level, SampleRate rate);

 private:
  struct Peak {
    int64_t periodSamples = 0;
    int heightPackets = 0;
  };

  struct Series {
    bool armed = false;
    int count = 0;  ///< Peaks recorded, up to the number needed to act.
    std::array<Peak, 8> peaks{};
    size_t next = 0;
    Peak largest;  ///< The longest period and the greatest height.
  };

  void OnPeak(int heightPackets, SampleRate rate);

  Series _series;
  int _peakThresholdPackets = 0;
  int64_t _samplesSincePeak = 0;
};

/// For streaming: how far arrivals have fallen behind in total, so that a slow stretch of many
/// slightly late packets counts like one long gap.
class CumulativeDelay {
 public:
  void Elapse(int samples) { _samplesSinceMax += samples; }

  /// `latenessQ8` is the interval less the packets that it covers.
  void Add(int64_t latenessQ8, SampleRate rate);
  int MaxQ8() const { return _maxCumulativeIatQ8; }

 private:
  int _cumulativeIatQ8 = 0;
  int _maxCumulativeIatQ8 = 0;
  int64_t _samplesSinceMax = 0;
};

}  // namespace kavrel::tesva
