/*
 * Collects counts in two places: a window, which the network statistics turn into shares of the
 * samples played, and running totals, which the jitter statistics report until they are reset.
 * Events from packets, control and signal add to one or both. Restarting the window first moves
 * its removed samples into the totals, so reading the rates does not lose acceleration time.
 */
#include "jitter_buffer/statistics.h"

#include <algorithm>

#include "platform/wrapping.h"

namespace kavrel::tesva {
namespace {

constexpr int64_t kMaxWindowMs = 60'000;

// Beyond this many values an average becomes a slowly moving one.
constexpr int kMaxAverageCount = 65534;

// A part of 80 in 320 played gives 80 * 16384 / 320 = 4096, or 0.25. A negative part, possible
// after merges, gives 0. With nothing played, a positive part takes the full-scale branch, so the
// division never sees 0.
uint16_t RateQ14(int64_t part, int64_t played) {
  constexpr uint16_t kAllQ14 = 16384;
  if (part <= 0) return 0;
  return part >= played ? kAllQ14 : static_cast<uint16_t>(part * kAllQ14 / played);
}

}  // namespace

void Statistics::PacketDiscarded() {
  ++_window.discardedPackets;
  ++_totals.discardedPackets;
}

void Statistics::PacketArrivedEarly(uint32_t ms) {
  JitterStatistics& record = _totals.record;
  record.arrivalDelayMinMs = std::min(record.arrivalDelayMinMs, ms);
  record.arrivalDelayMaxMs = std::max(record.arrivalDelayMaxMs, ms);

  const int count = _totals.arrivalDelayCount;
  // Adding half of `count` rounds to the nearest. With an average of 10 over 3 values, a new 21
  // gives (30 + 21 + 1) / 4 = 13.
  const int64_t sum = int64_t{record.arrivalDelayAverageMs} * count + ms + count / 2;
  record.arrivalDelayAverageMs = SaturateTo<uint16_t>(sum / (count + 1));
  _totals.arrivalDelayCount = std::min(count + 1, kMaxAverageCount);
}

void Statistics::PacketInterval(int64_t ms) {
  JitterStatistics& record = _totals.record;
  // An interval enters only its highest class: 1500 ms counts under 1000 but not under 500, and
  // exactly 500 ms counts nowhere.
  if (ms > 2000) {
    ++record.delayPeak2000Count;
  } else if (ms > 1000) {
    ++record.delayPeak1000Count;
  } else if (ms > 500) {
    ++record.delayPeak500Count;
  }
  record.delayPeakMaxMs = std::max(record.delayPeakMaxMs, SaturateTo<uint32_t>(ms));
}

void Statistics::BlockPlayed(SampleRate rate) {
  _window.playedTimestamps += rate.Block();
  if (rate.ToMs(_window.playedTimestamps) > kMaxWindowMs) RestartWindow(rate);
}

void Statistics::BufferSize(uint32_t ms) {
  JitterStatistics& record = _totals.record;
  record.bufferMinMs = std::min(record.bufferMinMs, ms);
  record.bufferMaxMs = std::max(record.bufferMaxMs, ms);

  const int count = _totals.bufferSizeCount;
  int64_t& averageQ16 = _totals.bufferAverageMsQ16;
  // Moves the average by a fraction of the difference. The 16 fraction bits keep steps that whole
  // milliseconds would lose once `count` is large.
  averageQ16 += ((int64_t{ms} << 16) - averageQ16 + count / 2) / (count + 1);
  _totals.bufferSizeCount = std::min(count + 1, kMaxAverageCount);
}

void Statistics::ConcealmentEnded(uint32_t ms) {
  JitterStatistics& record = _totals.record;
  if (ms > 2000) {
    ++record.longExpand2000Count;
  } else if (ms > 500) {
    ++record.longExpand500Count;
  } else if (ms > 250) {
    ++record.longExpand250Count;
  } else if (ms > 120) {
    ++record.longExpand120Count;
  }
  record.longestExpandMs = std::max(record.longestExpandMs, ms);
}

void Statistics::SamplesExpanded(int count, bool audible) {
  _window.expandedSamples += count;
  (audible ? _totals.expandedVoiceSamples : _totals.expandedNoiseSamples) += count;
}

NetworkStatistics Statistics::Rates(int packetSamples) const {
  const int64_t played = _window.playedTimestamps;
  return {.packetLossRate = RateQ14(_window.lostTimestamps, played),
          .discardRate = RateQ14(_window.discardedPackets * packetSamples, played),
          .expandRate = RateQ14(_window.expandedSamples, played),
          .preemptiveRate = RateQ14(_window.addedSamples, played),
          .accelerateRate = RateQ14(_window.removedSamples, played)};
}

void Statistics::RestartWindow(SampleRate rate) {
  _totals.record.accelerateMs += static_cast<uint32_t>(rate.ToMs(_window.removedSamples));
  _window = {};
}

JitterStatistics Statistics::Totals(SampleRate rate, int packetSamples) const {
  const auto toMs = [rate](int64_t samples) { return SaturateTo<uint32_t>(rate.ToMs(samples)); };
  JitterStatistics record = _totals.record;
  record.bufferAverageMs = SaturateTo<uint32_t>(_totals.bufferAverageMsQ16 >> 16);
  record.lateDiscardMs = toMs(_totals.discardedPackets * packetSamples);
  record.flushMs = toMs(_totals.flushedPackets * packetSamples);
  // The record lacks the removed samples of the open window until RestartWindow adds them.
  record.accelerateMs += toMs(_window.removedSamples);
  record.expandVoiceMs = toMs(_totals.expandedVoiceSamples);
  record.expandNoiseMs = toMs(_totals.expandedNoiseSamples);
  return record;
}

}  // namespace kavrel::tesva
