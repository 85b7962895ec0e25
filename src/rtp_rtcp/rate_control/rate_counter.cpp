/*
 * Closes intervals of more than 100 ms into a ring of ten and averages their rates, weighted by
 * length. Only Process closes them, so without regular calls the averages go stale.
 */
#include "rtp_rtcp/rate_control/rate_counter.h"

#include "platform/wrapping.h"

namespace kavrel {
namespace {

constexpr uint32_t kMinIntervalMs = 100;
// A longer interval says nothing about the present rate.
constexpr uint32_t kMaxIntervalMs = 10000;

}  // namespace

void RateCounter::Process(uint32_t nowMs) {
  const uint32_t lengthMs = nowMs - _lastUpdateMs;
  if (lengthMs <= kMinIntervalMs) return;
  if (lengthMs <= kMaxIntervalMs) {
    // 12500 bytes in 200 ms give 62500 bytes a second, or 500000 bit/s.
    _intervals[_index] = {_packetsSinceUpdate * 1000 / lengthMs,
                          _bytesSinceUpdate * 1000 / lengthMs * 8, lengthMs};
    _index = (_index + 1) % _intervals.size();
    Average();
  }
  _lastUpdateMs = nowMs;
  _bytesSinceUpdate = 0;
  _packetsSinceUpdate = 0;
}

void RateCounter::Average() {
  Interval sum;
  for (const Interval& interval : _intervals) {
    sum.packetRate += interval.packetRate * interval.lengthMs;
    sum.bitrate += interval.bitrate * interval.lengthMs;
    sum.lengthMs += interval.lengthMs;
  }
  _packetRate = SaturateTo<uint32_t>(sum.packetRate / sum.lengthMs);
  _bitrate = SaturateTo<uint32_t>(sum.bitrate / sum.lengthMs);
}

uint32_t RateCounter::CurrentBitrate(uint32_t nowMs) const {
  const uint32_t runningMs = nowMs - _lastUpdateMs;
  if (runningMs > kMaxIntervalMs) return _bitrate;
  // The average stands in for one second of traffic. With 800000 bit/s and 10000 bytes in the
  // running 100 ms, the result is 880000 * 1000 / 1100 = 800000.
  const uint64_t bits = _bitrate + _bytesSinceUpdate * 8;
  return SaturateTo<uint32_t>(bits * 1000 / (runningMs + 1000));
}

}  // namespace kavrel
