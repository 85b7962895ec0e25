#include "video_coding/send/rate_meters.h"

#include <algorithm>
#include <cstddef>

namespace kavrel::video {
namespace {

constexpr size_t kMaxFrameTimes = 89;
constexpr int64_t kFrameRateWindowMs = 2000;
constexpr size_t kMaxSamples = 60;
constexpr int64_t kBitRateWindowMs = 1000;

}  // namespace

void FrameRateMeter::AddFrame(int64_t nowMs) {
  _timesMs.push_front(nowMs);
  if (_timesMs.size() > kMaxFrameTimes) {
    _timesMs.pop_back();
  }
  Measure(nowMs);
}

float FrameRateMeter::Measure(int64_t nowMs) {
  size_t intervals = 0;
  while (intervals + 1 < _timesMs.size() && nowMs - _timesMs[intervals + 1] <= kFrameRateWindowMs) {
    ++intervals;
  }
  if (intervals == 0) {
    return _rate = 0;
  }
  const int64_t spanMs = nowMs - _timesMs[intervals];
  return _rate =
             spanMs > 0 ? static_cast<float>(intervals) * 1000 / static_cast<float>(spanMs) : 1.0F;
}

float BitRateMeter::Measure(int64_t nowMs, uint32_t newBytes) {
  while (!_samples.empty() && nowMs - _samples.front().timeMs >= kBitRateWindowMs) {
    _samples.pop_front();
  }
  uint64_t bytes = newBytes;
  for (const Sample& sample : _samples) {
    bytes += sample.bytes;
  }
  const int64_t spanMs =
      _samples.empty() ? kBitRateWindowMs : std::max<int64_t>(1, nowMs - _samples.front().timeMs);
  _rate = static_cast<float>(bytes) * 8000 / static_cast<float>(spanMs);

  if (newBytes > 0) {
    _samples.push_back({newBytes, nowMs});
    if (_samples.size() > kMaxSamples) {
      _samples.pop_front();
    }
  }
  return _rate;
}

}  // namespace kavrel::video
