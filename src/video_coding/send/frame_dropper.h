// Holds an encoder to its bit rate by skipping input frames. Encoded frames fill a leaky bucket;
// how often it overflows gives a drop ratio, which is spread evenly over the frames.
#pragma once

#include <cstdint>

#include "platform/trace.h"
#include "video_coding/send/exp_filter.h"

namespace kavrel::video {

class FrameDropper {
 public:
  explicit FrameDropper(int32_t traceId) : _trace(kTraceVideoCoding, traceId) { Reset(); }

  /// Also enables the dropper.
  void Reset();
  void Enable(bool enable) { _enabled = enable; }
  void SetBucketRates(float bitRateKbit);

  /// Once for every encoded frame.
  void AddFrameSize(uint32_t bytes, bool deltaFrame);
  /// These two once for every input frame, in this order.
  void Drain(uint32_t inputFrameRate);
  bool ShouldDrop();

  float ExpectedFrameRate(uint32_t inputFrameRate) const;

 private:
  static constexpr float kDropRatioAlpha = 0.9f;

  /// Key frames do not enter the bucket at once: their average size is paid back over the frames
  /// that follow, by draining less.
  struct KeyFrames {
    ExpFilter averageKbit{0.9f};
    ExpFilter ratio{0.99f};  ///< their share of all frames
    float spreadFrames = 15;
    int32_t countdown = 0;

    float PaybackFrames() const;
  };

  struct Bucket {
    float levelKbit = 0;
    float maximumKbit = 150;
    float rateKbit = 300;
    bool wasBelowMaximum = true;
  };

  void UpdateDropRatio();
  bool NextInDropRun(float dropRatio);
  bool NextInKeepRun(float dropRatio);

  Tracer _trace;
  bool _enabled = true;
  KeyFrames _keyFrames;
  Bucket _bucket;
  ExpFilter _dropRatio{kDropRatioAlpha, 0.96f};
  int32_t _runPosition = 0;  ///< positive in a run of drops, negative in a run of kept frames
};

}  // namespace kavrel::video
