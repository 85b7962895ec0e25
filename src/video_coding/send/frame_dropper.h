// A leaky bucket that decides which frames to skip when the encoder spends more than its target.
#pragma once

#include <cstdint>

#include "platform/trace.h"
#include "video_coding/send/exp_filter.h"

namespace kavrel::video {

class FrameDropper {
 public:
  explicit FrameDropper(int32_t traceId);

  /// Empties the bucket and enables the dropper.
  void Reset();
  void Enable(bool enable) { _enabled = enable; }
  void SetBucketRates(float bitRateKbit);

  /// Pours an encoded frame into the bucket.
  void AddFrameSize(uint32_t bytes, bool deltaFrame);
  /// Lets out one frame interval's worth of bits.
  void Drain(uint32_t inputFrameRate);
  /// Whether to skip the next frame. Drops are spread evenly.
  bool ShouldDrop();
  float ExpectedFrameRate(uint32_t inputFrameRate) const;

 private:
  static constexpr float kAlpha = 0.9F;

  /// A key frame's usual size is not poured in at once but paid back over the following frames.
  struct KeyFrameDebt {
    ExpFilter sizeKbit{kAlpha};
    ExpFilter ratio{0.99F};  // share of key frames among all frames
    float spreadFrames = 15;
    int32_t framesLeft = 0;

    /// The frames between two key frames, or the spread when that is shorter.
    float PaybackFrames() const;
  };

  struct Bucket {
    float levelKbit = 0;
    float maximumKbit = 150;
    float rateKbit = 300;
    bool wasBelowMaximum = true;
  };

  void UpdateDropRatio();

  const Tracer _trace;
  KeyFrameDebt _keyFrames;
  Bucket _bucket;
  ExpFilter _dropRatio{kAlpha, 0.96F};
  int32_t _dropCount = 0;  // positive within a run of drops, negative within a run of kept frames
  bool _dropNext = false;
  bool _enabled = true;
};

}  // namespace kavrel::video
