// Tells from the arrival times of video frames whether queues are building up on the path.
//
// A frame that arrives later than its timestamp predicts was either larger than the one before or
// stood in a longer queue. A Kalman filter separates the two. Its owner locks it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "rtp_rtcp/rate_control/rate_control_types.h"

namespace kavrel {

class CongestionDetector {
 public:
  void Reset() { *this = {}; }

  /// Returns whether the packet started a new frame. Packets of older frames are ignored.
  bool OnPacket(uint32_t timestamp, uint32_t packetBytes, int64_t nowMs);

  LinkUsage Usage() const { return _hypothesis; }
  double NoiseVariance() const { return _varNoise; }

  /// Close to a known limit the detector reacts to half as much.
  void SetRegion(RateControlRegion region);

 private:
  static constexpr double kThresholdMs = 25.0;
  static constexpr size_t kHistoryFrames = 60;

  struct Frame {
    uint32_t timestamp = 0;
    int64_t bytes = 0;
    int64_t completeTimeMs = 0;
  };

  void CompareFrames(const Frame& current, const Frame& previous);
  double MinFramePeriod(double tsDeltaMs);
  void AddProcessNoise(double frames);
  void UpdateNoise(double residualMs, double frames);
  void Correct(double sizeDelta, double residualMs);
  void Detect(double tsDeltaMs);
  double AccumulatedOffset() const;

  std::optional<Frame> _currentFrame;
  std::optional<Frame> _prevFrame;
  int _numOfDeltas = 0;
  std::array<double, kHistoryFrames> _tsDeltaHistory{};
  size_t _historyCount = 0;
  size_t _historyNext = 0;

  double _slope = 1.0 / 64;  ///< Inverse capacity, in ms a byte.
  double _offset = 0;        ///< Growth of the queuing delay, in ms a frame.
  double _prevOffset = 0;
  std::array<std::array<double, 2>, 2> _covariance{{{100, 0}, {0, 0.1}}};
  double _avgNoise = 0;
  double _varNoise = 500;

  double _threshold = kThresholdMs;
  std::optional<double> _timeOverUsingMs;
  int _overUseCounter = 0;
  LinkUsage _hypothesis = LinkUsage::kNormal;
};

}  // namespace kavrel
