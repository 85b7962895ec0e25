#include "jitter_buffer/control/arrival_model.h"

#include <algorithm>
#include <numeric>

namespace kavrel::tesva {
namespace {

constexpr int32_t kCertainQ30 = 1 << 30;
constexpr int32_t kOneQ15 = 1 << 15;
constexpr int32_t kSteadyForgetFactorQ15 = 32748;

constexpr int kPeaksNeeded = 2;
constexpr int kMaxPeakPeriodSeconds = 10;
constexpr int kPeakMemorySeconds = 20;

constexpr int kDriftAllowanceQ8 = 2;  // Per packet, so that a slow sender does not add up.
constexpr int kMaxHoldSeconds = 600;
constexpr int kMaxDecayQ8 = 4;

}  // namespace

IntervalHistogram::IntervalHistogram() {
  // Halves from one bin to the next; the extra 2 makes the truncated series add up to 1.
  int32_t probabilityQ14 = 16386;
  for (int32_t& bin : _probabilityQ30) {
    probabilityQ14 >>= 1;
    bin = probabilityQ14 << 16;
  }
}

void IntervalHistogram::Add(int intervalPackets) {
  for (int32_t& bin : _probabilityQ30) {
    bin = static_cast<int32_t>(int64_t{bin} * _iatForgetFactorQ15 >> 15);
  }
  _probabilityQ30[intervalPackets] += (kOneQ15 - _iatForgetFactorQ15) << 15;
  _iatForgetFactorQ15 += (kSteadyForgetFactorQ15 - _iatForgetFactorQ15) >> 2;

  // Rounding leaves the sum a little off. Each bin gives or takes up to a sixteenth of itself.
  int32_t excess = std::accumulate(_probabilityQ30.begin(), _probabilityQ30.end(), -kCertainQ30);
  for (size_t i = 0; i < _probabilityQ30.size() && excess != 0; ++i) {
    const int32_t limit = _probabilityQ30[i] >> 4;
    const int32_t correction = std::clamp(excess, -limit, limit);
    _probabilityQ30[i] -= correction;
    excess -= correction;
  }
}

int IntervalHistogram::LevelFor(int32_t tailQ30) const {
  int32_t remainingQ30 = kCertainQ30 - _probabilityQ30[0];
  for (int level = 1; level < kMaxIntervalPackets; ++level) {
    remainingQ30 -= _probabilityQ30[level];
    if (remainingQ30 <= tailQ30) return level;
  }
  return kMaxIntervalPackets;
}

void PeakDetector::SetPacketLength(int samples, SampleRate rate) {
  _peakThresholdPackets = (rate.Hz() >> 6) * 5 / samples;  // 78 ms.
}

int PeakDetector::Update(int intervalPackets, int level, SampleRate rate) {
  if (intervalPackets > level + _peakThresholdPackets || intervalPackets > 2 * level) {
    OnPeak(intervalPackets, rate);
    _samplesSincePeak = 0;
  }
  const bool recurring =
      _series.count == kPeaksNeeded && _samplesSincePeak <= 2 * _series.largest.periodSamples;
  return recurring ? std::max(level, _series.largest.heightPackets) : level;
}

void PeakDetector::OnPeak(int heightPackets, SampleRate rate) {
  if (!_series.armed) {
    _series.armed = true;
  } else if (_samplesSincePeak <= kMaxPeakPeriodSeconds * rate.Hz()) {
    _series.peaks[_series.next] = {_samplesSincePeak, heightPackets};
    _series.next = (_series.next + 1) % _series.peaks.size();
    _series.count = std::min(_series.count + 1, kPeaksNeeded);
    _series.largest = {std::ranges::max(_series.peaks, {}, &Peak::periodSamples).periodSamples,
                       std::ranges::max(_series.peaks, {}, &Peak::heightPackets).heightPackets};
  } else if (_samplesSincePeak > kPeakMemorySeconds * rate.Hz()) {
    _series = {};
  }
}

void CumulativeDelay::Add(int64_t latenessQ8, SampleRate rate) {
  const int64_t sumQ8 = _cumulativeIatQ8 + latenessQ8 - kDriftAllowanceQ8;
  _cumulativeIatQ8 = static_cast<int>(std::clamp<int64_t>(sumQ8, 0, INT16_MAX));
  if (_cumulativeIatQ8 > _maxCumulativeIatQ8) {
    _maxCumulativeIatQ8 = _cumulativeIatQ8;
    _samplesSinceMax = 0;
  }
  if (_samplesSinceMax > int64_t{kMaxHoldSeconds} * rate.Hz()) _maxCumulativeIatQ8 -= kMaxDecayQ8;
}

}  // namespace kavrel::tesva
