/*
 * Both meters walk their history from the newest entry back and stop at the first one outside the
 * window, so a rate depends on the time of asking as well as on the frames.
 */
#include "video_coding/send/rate_meters.h"

#include <algorithm>

namespace kavrel::video {
namespace {

constexpr int64_t kFrameRateWindowMs = 2000;
constexpr int64_t kBitRateWindowMs = 1000;

}  // namespace

void FrameRateMeter::AddFrame(int64_t nowMs) {
  _arrivalsMs.Push(nowMs);
  Update(nowMs);
}

float FrameRateMeter::Update(int64_t nowMs) {
  const auto arrivals = _arrivalsMs.NewestFirst();
  size_t intervals = 0;
  while (intervals + 1 < arrivals.size() && nowMs - arrivals[intervals + 1] <= kFrameRateWindowMs) {
    ++intervals;
  }
  if (intervals == 0) {
    _rate = 0;
  } else {
    const int64_t spanMs = nowMs - arrivals[intervals];
    // Frames at 0, 100 and 200 ms, measured at 200, make 2 intervals in 200 ms, or 10 a second.
    _rate = spanMs > 0 ? static_cast<float>(intervals) * 1000 / static_cast<float>(spanMs) : 1;
  }
  return _rate;
}

float BitRateMeter::Update(uint32_t newBytes, int64_t nowMs) {
  int64_t bytes = newBytes;
  int64_t spanMs = kBitRateWindowMs;  // a frame on its own counts for a whole second
  for (const Frame& frame : _frames.NewestFirst()) {
    if (nowMs - frame.timeMs >= kBitRateWindowMs) break;
    bytes += frame.bytes;
    spanMs = std::max<int64_t>(nowMs - frame.timeMs, 1);
  }
  // Pushed after the loop, or the new frame would be counted twice.
  if (newBytes > 0) _frames.Push({newBytes, nowMs});
  // The 8000 is 8 bits times 1000 ms: 5000 bytes 500 ms ago and 5000 now give 160000 bit/s.
  _rate = static_cast<float>(bytes * 8000) / static_cast<float>(spanMs);
  return _rate;
}

}  // namespace kavrel::video
