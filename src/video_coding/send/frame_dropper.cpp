#include "video_coding/send/frame_dropper.h"

#include <algorithm>
#include <cstdlib>

namespace kavrel::video {
namespace {

constexpr float kWindowSeconds = 0.5F;
constexpr float kInitialKeyFrameRatio = 1.0F / 300;
constexpr float kSmallestRatio = 0.00001F;
/// Beyond this multiple of its maximum, the bucket makes the drop ratio rise faster.
constexpr float kOverflowFactor = 1.3F;
constexpr float kOverflowAlpha = 0.8F;

/// How many frames of the common kind go with one of a kind that has the given share.
int32_t RunLength(float share) {
  return static_cast<int32_t>(1 / std::max(share, kSmallestRatio) - 1 + 0.5F);
}

}  // namespace

float FrameDropper::KeyFrameDebt::PaybackFrames() const {
  return ratio.Value() > kSmallestRatio ? std::min(1 / ratio.Value(), spreadFrames) : spreadFrames;
}

FrameDropper::FrameDropper(int32_t traceId) : _trace(kTraceVideoCoding, traceId) { Reset(); }

void FrameDropper::Reset() {
  _keyFrames = {};
  _keyFrames.ratio.Apply(1, kInitialKeyFrameRatio);
  _bucket = {};
  _dropRatio.Reset(kAlpha);
  _dropRatio.Apply(0, 0);
  _dropCount = 0;
  _dropNext = false;
  _enabled = true;
}

void FrameDropper::SetBucketRates(float bitRateKbit) {
  _bucket.maximumKbit = bitRateKbit * kWindowSeconds;
  if (_bucket.rateKbit > 0 && bitRateKbit < _bucket.rateKbit &&
      _bucket.levelKbit > _bucket.maximumKbit) {
    _bucket.levelKbit *= bitRateKbit / _bucket.rateKbit;
  }
  _bucket.rateKbit = bitRateKbit;
}

void FrameDropper::AddFrameSize(uint32_t bytes, bool deltaFrame) {
  if (!_enabled) {
    return;
  }
  float kbit = 8 * static_cast<float>(bytes) / 1000;
  _keyFrames.ratio.Apply(1, deltaFrame ? 0.0F : 1.0F);
  if (!deltaFrame) {
    kbit = std::max(0.0F, kbit - _keyFrames.sizeKbit.Apply(1, kbit));
    _keyFrames.framesLeft = static_cast<int32_t>(std::lround(_keyFrames.PaybackFrames()));
  }
  _bucket.levelKbit += kbit;
}

void FrameDropper::Drain(uint32_t inputFrameRate) {
  if (!_enabled || inputFrameRate < 1 || _bucket.rateKbit < 0) {
    return;
  }
  const auto frameRate = static_cast<float>(inputFrameRate);
  _keyFrames.spreadFrames = kWindowSeconds * frameRate;
  float kbit = _bucket.rateKbit / frameRate;
  if (_keyFrames.framesLeft > 0) {
    kbit -= _keyFrames.sizeKbit.Value() / _keyFrames.PaybackFrames();
    --_keyFrames.framesLeft;
  }
  _bucket.levelKbit -= kbit;
  UpdateDropRatio();
}

void FrameDropper::UpdateDropRatio() {
  const bool overflows = _bucket.levelKbit > _bucket.maximumKbit;
  _dropNext = _dropNext || (overflows && _bucket.wasBelowMaximum);
  _dropRatio.SetAlpha(_bucket.levelKbit > kOverflowFactor * _bucket.maximumKbit ? kOverflowAlpha
                                                                                : kAlpha);
  _dropRatio.Apply(1, overflows ? 1.0F : 0.0F);

  _bucket.levelKbit = std::max(_bucket.levelKbit, 0.0F);
  _bucket.wasBelowMaximum = _bucket.levelKbit < _bucket.maximumKbit;
  _trace.Debug("FrameDropper: dropRatio = %f accumulator = %f, accumulatorMax = %f",
               _dropRatio.Value(), _bucket.levelKbit, _bucket.maximumKbit);
}

bool FrameDropper::ShouldDrop() {
  if (!_enabled) {
    return false;
  }
  if (_dropNext) {
    _dropNext = false;
    _dropCount = 0;
  }
  const float ratio = _dropRatio.Value();
  const int32_t run = std::abs(_dropCount);
  if (ratio >= 0.5F) {  // several drops, then one kept frame
    _dropCount = run < RunLength(1 - ratio) ? run + 1 : 0;
    return _dropCount != 0;
  }
  // One drop, then several kept frames.
  _dropCount = ratio > 0 && run < RunLength(ratio) ? -(run + 1) : 0;
  return _dropCount == -1;
}

float FrameDropper::ExpectedFrameRate(uint32_t inputFrameRate) const {
  return static_cast<float>(inputFrameRate) * (_enabled ? 1 - _dropRatio.Value() : 1.0F);
}

}  // namespace kavrel::video
