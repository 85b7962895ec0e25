/*
 * Queues the bytes of each millisecond with traffic and keeps their sum in step, so a rate needs
 * no pass over the queue. Times must not run backwards, as old samples are dropped from the front
 * only.
 */
#include "rtp_rtcp/rate_control/rate_window.h"

#include <cmath>

#include "platform/wrapping.h"

namespace kavrel {
namespace {

constexpr int64_t kWindowMs = 2000;
constexpr int64_t kSpanOfOneSampleMs = 1000;

}  // namespace

void RateWindow::Init() {
  _samples.clear();
  _bytesInWindow = 0;
}

void RateWindow::Update(uint32_t bytes, int64_t nowMs) {
  if (_samples.empty() || _samples.back().timeMs != nowMs) _samples.push_back({0, nowMs});
  _samples.back().bytes += bytes;
  _bytesInWindow += bytes;
  DropOldSamples(nowMs);
}

uint32_t RateWindow::BitRate(int64_t nowMs) {
  DropOldSamples(nowMs);
  int64_t spanMs = _samples.empty() ? 0 : nowMs - _samples.front().timeMs;
  // Avoids a division by zero when the only sample is from this millisecond: 1000 bytes then count
  // as 8000 bit/s.
  if (spanMs == 0) spanMs = kSpanOfOneSampleMs;
  const double bits = static_cast<double>(_bytesInWindow) * 8;
  return SaturateTo<uint32_t>(std::round(bits * 1000 / static_cast<double>(spanMs)));
}

void RateWindow::DropOldSamples(int64_t nowMs) {
  while (!_samples.empty() && nowMs - _samples.front().timeMs > kWindowMs) {
    _bytesInWindow -= _samples.front().bytes;
    _samples.pop_front();
  }
}

}  // namespace kavrel
