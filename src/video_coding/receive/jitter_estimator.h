// Estimates how long to wait for a frame. A Kalman filter explains each frame's delay by its change
// in size, which the channel needs time to carry; what remains is random jitter.
#pragma once

#include <cstdint>

#include "video_coding/receive/rtt_filter.h"

namespace kavrel::video {

class JitterEstimator {
 public:
  explicit JitterEstimator(int32_t traceId) : _traceId(traceId), _rtt(traceId) {}

  void Reset() { *this = JitterEstimator(_traceId); }
  /// The delay of an incomplete frame is only a lower bound, so it can only raise the estimate.
  void UpdateEstimate(int64_t frameDelayMs, uint32_t frameSizeBytes, bool incompleteFrame);
  /// Includes `rttMultiplier` round trips once three frames have needed retransmissions.
  double JitterEstimateMs(double rttMultiplier);

  void FrameNacked();
  void ResetNackCount() { _nackCount = 0; }
  void UpdateRtt(uint32_t rttMs) { _rtt.Update(rttMs); }

 private:
  struct FrameSizes {
    double average = 500;
    double variance = 100;
    double maximum = 500;
    double previous = 0;
    double startupSum = 0;
    uint32_t startupCount = 0;

    void Add(double bytes, bool incomplete);
  };

  struct Noise {
    double meanMs = 0;
    double variance = 4;
    uint32_t count = 1;

    void Add(double deviationMs, bool incomplete);
  };

  /// delay = msPerByte * size change + offsetMs
  struct Channel {
    double msPerByte = 1.0 / 64000;
    double offsetMs = 0;
    double covariance[2][2] = {{1e-4, 0}, {0, 100}};

    double Deviation(double delayMs, double sizeChange) const {
      return delayMs - (sizeChange * msPerByte + offsetMs);
    }
  };

  void UpdateChannel(double delayMs, double sizeChange);
  double CalculateEstimate();
  void TraceState() const;

  int32_t _traceId;
  FrameSizes _sizes;
  Noise _noise;
  Channel _channel;
  double _previousEstimateMs = -1;
  double _filteredEstimateMs = 0;
  uint32_t _startupSamples = 0;
  uint32_t _nackCount = 0;
  RttFilter _rtt;
};

}  // namespace kavrel::video
