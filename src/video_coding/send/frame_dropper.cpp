/*
 * Decides which input frames to skip from the sizes of the encoded ones. AddFrameSize fills the
 * bucket, and Drain empties it by one frame interval's share of the bit rate and then updates the
 * smoothed drop ratio. ShouldDrop turns that ratio into a repeating pattern, whose place is kept
 * in the run position. While the dropper is disabled, the bucket and the ratio stand still.
 */
#include "video_coding/send/frame_dropper.h"

#include <algorithm>
#include <cstdlib>

#include "video_coding/rounding.h"

namespace kavrel::video {
namespace {

constexpr float kWindowSeconds = 0.5f;
constexpr float kInitialKeyFrameRatio = 1.0f / 300;
constexpr float kMinRatio = 0.00001f;
// Well above its maximum, the bucket moves the drop ratio faster.
constexpr float kUrgentLevel = 1.3f;
constexpr float kUrgentAlpha = 0.8f;

// How many frames of one kind go with each of the other, which has the given share.
int32_t RunLength(float otherShare) {
  // A share of 0.25 gives 1 / 0.25 - 1 = 3. The floor keeps a share of 0 from dividing by zero.
  return RoundTo<int32_t>(1 / std::max(otherShare, kMinRatio) - 1);
}

}  // namespace

float FrameDropper::KeyFrames::PaybackFrames() const {
  // The inverse of the ratio is the mean distance between key frames. Paying back over no more
  // than that keeps one debt from running into the next.
  return ratio.Value() > kMinRatio ? std::min(1 / ratio.Value(), spreadFrames) : spreadFrames;
}

void FrameDropper::Reset() {
  _enabled = true;
  _keyFrames = {};
  _keyFrames.ratio.Apply(1, kInitialKeyFrameRatio);
  _bucket = {};
  _dropRatio.Reset(kDropRatioAlpha);
  // Seeds the filter with 0. Left empty, its value of -1 would double ExpectedFrameRate, and a
  // first overflow would push the ratio straight to its maximum.
  _dropRatio.Apply(0, 0);
  _runPosition = 0;
}

void FrameDropper::SetBucketRates(float bitRateKbit) {
  _bucket.maximumKbit = bitRateKbit * kWindowSeconds;
  // Going from 600 to 300 kbit/s halves the maximum to 150, so a level of 200 becomes 100. The old
  // rate is needed here and is therefore replaced last.
  if (bitRateKbit < _bucket.rateKbit && _bucket.levelKbit > _bucket.maximumKbit) {
    _bucket.levelKbit *= bitRateKbit / _bucket.rateKbit;
  }
  _bucket.rateKbit = bitRateKbit;
}

void FrameDropper::AddFrameSize(uint32_t bytes, bool deltaFrame) {
  if (!_enabled) return;
  float kbit = 8.0f * static_cast<float>(bytes) / 1000;
  _keyFrames.ratio.Apply(1, deltaFrame ? 0 : 1);
  if (!deltaFrame) {
    // Only the excess over the updated average enters now. With an average of 100 and a key frame
    // of 200, the average becomes 110 and 90 goes in; the 110 is left to the countdown. A first
    // key frame adds nothing at once.
    kbit = std::max(kbit - _keyFrames.averageKbit.Apply(1, kbit), 0.0f);
    _keyFrames.countdown = RoundTo<int32_t>(_keyFrames.PaybackFrames());
  }
  _bucket.levelKbit += kbit;
}

void FrameDropper::Drain(uint32_t inputFrameRate) {
  if (!_enabled || inputFrameRate < 1) return;
  const auto frameRate = static_cast<float>(inputFrameRate);
  _keyFrames.spreadFrames = kWindowSeconds * frameRate;
  float leakKbit = _bucket.rateKbit / frameRate;
  if (_keyFrames.countdown > 0) {
    // At 300 kbit/s and 30 frames per second the leak is 10 kbit; an average key frame of 60
    // spread over 15 frames cuts it to 6. A large debt can make it negative, which raises the
    // level.
    leakKbit -= _keyFrames.averageKbit.Value() / _keyFrames.PaybackFrames();
    --_keyFrames.countdown;
  }
  _bucket.levelKbit -= leakKbit;
  UpdateDropRatio();
}

void FrameDropper::UpdateDropRatio() {
  const bool urgent = _bucket.levelKbit > kUrgentLevel * _bucket.maximumKbit;
  const bool overflowing = _bucket.levelKbit > _bucket.maximumKbit;
  // A fresh overflow starts a new run, which opens with a drop.
  if (overflowing && _bucket.wasBelowMaximum) _runPosition = 0;
  _dropRatio.SetAlpha(urgent ? kUrgentAlpha : kDropRatioAlpha);
  // From 0, one overflow gives 0.1, or 0.2 when urgent, and a second normal one 0.19. Without
  // overflow the ratio decays by the same weights.
  _dropRatio.Apply(1, overflowing ? 1 : 0);
  _bucket.levelKbit = std::max(_bucket.levelKbit, 0.0f);
  _bucket.wasBelowMaximum = _bucket.levelKbit < _bucket.maximumKbit;
  _trace.Debug("FrameDropper: dropRatio = %f accumulator = %f, accumulatorMax = %f",
               _dropRatio.Value(), _bucket.levelKbit, _bucket.maximumKbit);
}

bool FrameDropper::ShouldDrop() {
  if (!_enabled) return false;
  const float dropRatio = _dropRatio.Value();
  if (dropRatio >= 0.5f) return NextInDropRun(dropRatio);
  if (dropRatio > 0) return NextInKeepRun(dropRatio);
  _runPosition = 0;
  return false;
}

// Several drops, then one kept frame.
bool FrameDropper::NextInDropRun(float dropRatio) {
  // The absolute value carries the position over when the ratio crosses 0.5 in mid-run. At 0.75
  // the run is three drops, then the fourth frame is kept and the count restarts.
  const int32_t dropped = std::abs(_runPosition);
  const bool drop = dropped < RunLength(1 - dropRatio);
  _runPosition = drop ? dropped + 1 : 0;
  return drop;
}

// One drop, then several kept frames.
bool FrameDropper::NextInKeepRun(float dropRatio) {
  const int32_t passed = std::abs(_runPosition);
  const bool inRun = passed < RunLength(dropRatio);
  _runPosition = inRun ? -(passed + 1) : 0;
  // Only the first frame of the run is dropped. At 0.25 the positions 0 to 2 are in the run and
  // the fourth frame ends it, so one frame in four goes.
  return inRun && passed == 0;
}

float FrameDropper::ExpectedFrameRate(uint32_t inputFrameRate) const {
  return static_cast<float>(inputFrameRate) * (_enabled ? 1 - _dropRatio.Value() : 1);
}

}  // namespace kavrel::video
