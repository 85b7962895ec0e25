// Turns the arrivals of packets and frames into samples for the jitter estimator.
#pragma once

#include <cstdint>
#include <optional>

#include "video_coding/jitter/frame_buffer.h"
#include "video_coding/jitter/inter_frame_delay.h"
#include "video_coding/jitter/jitter_estimator.h"

namespace kavrel::video {

class ArrivalJitter {
 public:
  explicit ArrivalJitter(int32_t traceId) : _traceId(traceId), _estimator(traceId) {}

  void Reset() { *this = ArrivalJitter(_traceId); }
  void OnMediaPacket(const VideoPacket& packet, int64_t nowMs);
  void OnCompleteFrame(const FrameBuffer& frame);
  /// For a frame that is decoded because its time is up. More of it may still come, so its sample
  /// waits for the next such frame, or for two seconds.
  void OnOverdueFrame(const FrameBuffer& frame);
  /// Frames are then known to be complete only when the next one starts.
  void OnMissingMarkerBit() { _missingMarkerBits = true; }

  uint32_t EstimateMs(double rttMultiplier);
  JitterEstimator& Estimator() { return _estimator; }

 private:
  struct Sample {
    uint32_t timestamp;
    uint32_t bytes;
    int64_t latestPacketTimeMs;
  };

  static Sample SampleOf(const FrameBuffer& frame);
  void ReportWaitingSample();
  void Report(const Sample& sample, bool incomplete);

  int32_t _traceId;
  InterFrameDelay _delay;
  JitterEstimator _estimator;
  std::optional<Sample> _waiting;
  bool _missingMarkerBits = false;
};

}  // namespace kavrel::video
