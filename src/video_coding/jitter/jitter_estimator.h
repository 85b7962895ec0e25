// How long to hold frames back. A Kalman filter explains each frame's delay by its change in size,
// that is by the channel's rate; what it cannot explain is random jitter. The estimate covers the
// largest frame and most of the random part.
#pragma once

#include <cstdint>

#include "video_coding/jitter/rtt_filter.h"

namespace kavrel::video {

class JitterEstimator {
 public:
  explicit JitterEstimator(int32_t traceId) : _traceId(traceId), _rtt(traceId) {}

  void Reset() { *this = JitterEstimator(_traceId); }
  /// An incomplete frame would have come later still, so it can raise the estimate but not lower
  /// it.
  void UpdateEstimate(int64_t frameDelayMs, uint32_t frameSizeBytes, bool incompleteFrame);
  /// Once frames depend on retransmissions, includes that many round trips.
  double JitterEstimateMs(double rttMultiplier);

  void FrameNacked();
  void ResetNackCount() { _nackedFrames = 0; }
  void UpdateRtt(uint32_t rttMs) { _rtt.Update(rttMs); }

 private:
  struct FrameSizes {
    void Add(uint32_t bytes, bool incompleteFrame);

    double average = 500;
    double variance = 100;
    double maximum = 500;
    uint32_t startUpSum = 0;
    uint32_t startUpCount = 0;
  };

  /// delay = msPerByte × change in size + offsetMs
  struct Channel {
    double DelayMs(double sizeChange) const { return sizeChange * msPerByte + offsetMs; }
    void Update(double delayMs, double sizeChange, double measurementNoise);

    double msPerByte = 1.0 / 64000;
    double offsetMs = 0;
    double covariance[2][2] = {{1e-4, 0}, {0, 100}};
  };

  struct Noise {
    void Add(double deviationMs, bool incompleteFrame);

    double meanMs = 0;
    double variance = 4;
    uint32_t weight = 1;
  };

  void AddDelay(double delayMs, uint32_t bytes, double sizeChange, bool incompleteFrame);
  double CalculateEstimate();

  int32_t _traceId;
  FrameSizes _sizes;
  uint32_t _previousBytes = 0;
  Channel _channel;
  Noise _noise;
  uint32_t _settlingSamples = 0;
  double _previousEstimateMs = -1;
  double _filteredEstimateMs = 0;
  uint32_t _nackedFrames = 0;
  RttFilter _rtt;
};

}  // namespace kavrel::video
