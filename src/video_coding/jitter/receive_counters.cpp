/*
 * Counts bits and frames between reports and turns them into rates, and counts complete frames by
 * type. Report empties the counters it has used and remembers its rates, which serve both repeated
 * calls within the interval and the smoothing of the next frame rate.
 */
#include "video_coding/jitter/receive_counters.h"

#include <algorithm>
#include <utility>

#include "video_coding/rounding.h"

namespace kavrel::video {
namespace {

constexpr int64_t kReportIntervalMs = 1000;

}  // namespace

ReceiveRates ReceiveCounters::Report(int64_t nowMs) {
  const int64_t elapsedMs = std::max<int64_t>(nowMs - _lastReportMs, 1);
  if (elapsedMs < kReportIntervalMs && _last.frameRate > 0 && _last.bitsPerSecond > 0) return _last;
  _lastReportMs = nowMs;
  if (_frames == 0) {
    _last.bitsPerSecond = 0;
    return {};
  }

  const auto frames = static_cast<float>(std::exchange(_frames, 0));
  const uint32_t frameRate =
      std::max(RoundTo<uint32_t>(frames * 1000 / static_cast<float>(elapsedMs)), 1u);
  // Rounds down to tens: 12345 bits in 1000 ms give 12340.
  const auto bitsPerSecond =
      SaturateTo<uint32_t>(10 * (100 * std::exchange(_bits, 0) / static_cast<uint64_t>(elapsedMs)));
  const ReceiveRates smoothed = {(_last.frameRate + frameRate) / 2, bitsPerSecond};
  // Stores the unsmoothed frame rate, so each result averages just two reports.
  _last = {SaturateTo<uint8_t>(frameRate), bitsPerSecond};
  return smoothed;
}

void ReceiveCounters::AddCompleteFrame(FrameType type) {
  const VideoFrameType videoType = ToVideoFrameType(type);
  // Types that do not survive the conversion there and back are not counted.
  if (ToFrameType(videoType) == type) ++_framesByType[static_cast<size_t>(videoType)];
}

FrameCount ReceiveCounters::CompleteFrames() const {
  using enum VideoFrameType;
  const auto count = [&](VideoFrameType type) -> uint32_t {
    return _framesByType[static_cast<size_t>(type)];
  };
  return {.keyFrames = count(kKey) + count(kGolden), .deltaFrames = count(kDelta) + count(kAltRef)};
}

}  // namespace kavrel::video
