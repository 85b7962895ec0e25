/*
 * Divides a bottleneck rate between the bands, derives noise targets and packet lengths from
 * rates, and models the link's queue to decide on padding. The split interpolates in small tables,
 * one pair for each wider bandwidth. The queue model carries state from packet to packet: it first
 * picks a minimum rate from the queue as it stood, then updates the burst schedule and the queue
 * with the padded size, so it has to see the packets once each and in order.
 */
#include "codecs/xuno/rate_control.h"

#include <span>

namespace kavrel::xuno {
namespace {

constexpr int kMinRate12kHzBps = 38000;
constexpr int kMinRate16kHzBps = 50000;

// Evenly spaced over 38000..45000 and 50000..56000 bit/s.
constexpr int kSpan12kHzBps = 7000;
constexpr int kLower12[] = {29000, 30000, 30000, 31000, 31000, 32000, 32000};
constexpr int kUpper12[] = {25000, 25000, 27000, 27000, 29000, 29000, 32000};
constexpr int kSpan16kHzBps = 6000;
constexpr int kLower16[] = {31000, 31000, 32000, 32000, 32000, 32000};
constexpr int kUpper16[] = {28000, 29000, 29000, 30000, 31000, 32000};

constexpr int kStartUpBurstPackets = 5;
constexpr int kBurstPackets = 3;
constexpr int kBurstIntervalMs = 500;

int Interpolate(std::span<const int> table, int offsetBps, int spanBps) {
  // Also keeps table[i + 1] inside the table, since i reaches the last entry at the full span.
  if (offsetBps >= spanBps) return table.back();
  const int position = offsetBps * static_cast<int>(table.size() - 1);
  const int i = position / spanBps;
  // For 41000 bit/s the offset is 3000 and the position 18000: entry 2 with 4000 / 7000 of the way
  // to entry 3, so the lower band gets 30571.
  return table[i] + position % spanBps * (table[i + 1] - table[i]) / spanBps;
}

}  // namespace

RateSplit LowerBandOnly(int bottleneckBps) { return {std::min(bottleneckBps, kMaxBandRateBps)}; }

std::optional<RateSplit> AllocateRate(int bottleneckBps) {
  if (bottleneckBps > kMaxRateBps) return std::nullopt;
  if (bottleneckBps < kMinRate12kHzBps) return LowerBandOnly(bottleneckBps);
  // From 45000 up to 49999 the last table entries apply, 32000 for each band.
  if (bottleneckBps < kMinRate16kHzBps) {
    const int offset = bottleneckBps - kMinRate12kHzBps;
    return RateSplit{Interpolate(kLower12, offset, kSpan12kHzBps),
                     Interpolate(kUpper12, offset, kSpan12kHzBps), Bandwidth::k12kHz};
  }
  const int offset = bottleneckBps - kMinRate16kHzBps;
  return RateSplit{Interpolate(kLower16, offset, kSpan16kHzBps),
                   Interpolate(kUpper16, offset, kSpan16kHzBps), Bandwidth::k16kHz};
}

// Cuts back to where each range stops gaining: 35000 becomes 32000, 47000 becomes 45000 and 60000
// becomes 56000.
int UsableRateBps(int bottleneckBps) {
  if (bottleneckBps < kMinRate12kHzBps) return std::min(bottleneckBps, kMaxBandRateBps);
  if (bottleneckBps < kMinRate16kHzBps)
    return std::min(bottleneckBps, kMinRate12kHzBps + kSpan12kHzBps);
  return std::min(bottleneckBps, kMaxRateBps);
}

double TargetSnrDb(double rateBps, int packetSamples) {
  return (packetSamples == kLongPacketSamples ? 0.53 : 0.48) * rateBps / 1000 - 23;
}

// The constant 23 dB cancels in the difference. Going from 32000 to 20000 bit/s with 30 ms packets
// is -5.76 dB, a factor of about 0.52.
double ScaleBetweenRates(double fromBps, double toBps, int packetSamples) {
  return std::pow(10,
                  (TargetSnrDb(toBps, packetSamples) - TargetSnrDb(fromBps, packetSamples)) / 20);
}

int PacketSamplesFor(double rateBps, int currentSamples) {
  if (rateBps >= 27000) return kFrameSamples;
  // Between 18000 and 27000 the current length stays, so a rate that hovers around one threshold
  // does not keep switching it.
  return rateBps < 18000 ? kLongPacketSamples : currentSamples;
}

int XunoRateModel::MinBytes(int packetBytes, int packetSamples, double bottleneckBps,
                            double maxDelayMs, Bandwidth bandwidth) {
  const int packetMs = packetSamples / kSamplesPerMs;
  const double minRateBps = NextMinRateBps(packetMs, bottleneckBps, maxDelayMs, bandwidth);
  // Rate times milliseconds over 8000 gives bytes: 20000 bit/s for 30 ms is 75.
  const int minBytes = static_cast<int>(minRateBps * packetMs / 8000);
  // Schedule and queue must count what is sent after padding, while the return value is only the
  // minimum.
  packetBytes = std::max(packetBytes, minBytes);
  ScheduleBurst(8000.0 * packetBytes / packetMs > 1.01 * bottleneckBps, packetMs);
  Enqueue(packetBytes, packetMs, bottleneckBps);
  return minBytes;
}

void XunoRateModel::CountUnpadded(int packetBytes, int packetSamples, double bottleneckBps) {
  // Ends the start-up phase for good, so no start-up padding follows.
  _startUpLeft = 0;
  Enqueue(packetBytes, packetSamples / kSamplesPerMs, bottleneckBps);
}

double XunoRateModel::NextMinRateBps(double packetMs, double bottleneckBps, double maxDelayMs,
                                     Bandwidth bandwidth) {
  if (_startUpLeft > 0) {
    // The counter starts at 15: the first ten packets go unpadded, and the next five are padded to
    // a fixed high rate.
    if (_startUpLeft-- > kStartUpBurstPackets) return 0;
    return bandwidth == Bandwidth::k8kHz ? kStartingWidebandRateBps : kMaxRateBps;
  }
  if (_burstLeft == 0) return 0;

  // A burst may build up as much delay as the far end can absorb.
  --_burstLeft;
  if (_stillBufferedMs < maxDelayMs * (kBurstPackets - 1) / kBurstPackets) {
    // Spreads the delay over the burst: with 60 ms allowed and 30 ms packets the factor is 1.67,
    // so each packet takes 50 ms to send and adds 20 ms to the queue.
    return bottleneckBps * (1 + maxDelayMs / (kBurstPackets * packetMs));
  }
  // Uses up the delay that is left. The floor of 1.04 stays above the 1.01 by which MinBytes
  // recognises a fast packet.
  return bottleneckBps * std::max(1.04, 1 + (maxDelayMs - _stillBufferedMs) / packetMs);
}

void XunoRateModel::ScheduleBurst(bool exceeded, int packetMs) {
  // Two fast packets in a row give the far end a measurement, padded or not.
  if (exceeded && _previousExceeded) {
    // The second and third packets of a burst take off 250 ms each. A burst that starts at 510 ms
    // goes to 540, 290 and 40, so the next one is a while away.
    _msSinceBurst = std::max(_msSinceBurst - kBurstIntervalMs / (kBurstPackets - 1), 0);
  } else if (_msSinceBurst < INT32_MAX - packetMs) {
    _msSinceBurst += packetMs;
  }
  _previousExceeded = exceeded;
  if (_msSinceBurst > kBurstIntervalMs && _burstLeft == 0) {
    // A packet that was already fast counts as the first of the burst.
    _burstLeft = exceeded ? kBurstPackets - 1 : kBurstPackets;
  }
}

void XunoRateModel::Enqueue(int packetBytes, int packetMs, double bottleneckBps) {
  // Sending time less the time until the next packet: 100 bytes at 20000 bit/s take 40 ms, so a 30
  // ms packet adds 10 ms. An idle link earns no credit, hence the floor at zero. The bottleneck
  // must not be zero.
  _stillBufferedMs =
      std::max(_stillBufferedMs + 8000.0 * packetBytes / bottleneckBps - packetMs, 0.0);
}

}  // namespace kavrel::xuno
