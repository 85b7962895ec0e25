/*
 * Follows the far end's log energy with a minimum and a maximum, keeps a threshold a margin above
 * the minimum, and decides from both whether the far end is active. Update comes first for a
 * block, because IsLoud and StepShift read the energy, range and thresholds that it leaves behind.
 * A block at or below the floor is inactive and changes neither the range nor the thresholds.
 */
#include "audio_processing/aecm/far_end_activity.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace kavrel::aecm {
namespace {

constexpr int kLogOffsetQ8 = 896;

constexpr int kSpeechDynamicsQ8 = 929;  // A far end that varies less is taken for noise.

// The threshold lies a margin above the minimum, and more so when the minimum is low.
constexpr int kThresholdMarginQ8 = 230;
constexpr int kQuietMinimumQ8 = 2560;
constexpr int kLoudMarginQ8 = 256;
constexpr int kStuckThresholdBlocks = 1024;

constexpr int kFastestStepShift = 1;
constexpr int kSlowestStepShift = 10;

// A gap smaller than 1 << shift moves nothing, because the shift rounds it to zero: with a shift
// of 11 the gap must reach 2048, which is eight doublings.
int Approach(int value, int target, int upShift, int downShift) {
  return value > target ? value - ((value - target) >> downShift)
                        : value + ((target - value) >> upShift);
}

}  // namespace

int LogEnergyQ8(int64_t sum, int q) {
  if (sum <= 0) return kLogOffsetQ8;
  const auto value = static_cast<uint64_t>(sum);
  const int zeros = std::countl_zero(value);
  // The eight bits after the leading one serve as a linear fraction: a sum of 3 with q = 0 gives
  // 896 + 256 + 128 = 1280.
  const auto fractionQ8 = static_cast<int>(((value << zeros) >> 55) & 0xFF);
  return kLogOffsetQ8 + (63 - zeros - q) * 256 + fractionQ8;
}

int LogEnergyQ8(const Magnitudes& magnitudes) {
  return LogEnergyQ8(std::accumulate(magnitudes.bins.begin(), magnitudes.bins.end(), 0),
                     magnitudes.q);
}

void FarEndActivity::Update(int logEnergyQ8, bool starting) {
  _energy = logEnergyQ8;
  if (_energy > kFloorQ8) {
    _range = TrackRange(starting);
    TrackThreshold(_range->minimum, starting);
  }
  // A level above the threshold that hardly varies changes nothing after the start: the previous
  // decision stands.
  if (_energy <= _threshold) {
    _active = false;
  } else if (starting || Dynamics() > kSpeechDynamicsQ8) {
    _active = true;
  }
}

FarEndActivity::Range FarEndActivity::TrackRange(bool starting) const {
  if (!_range) return {_energy, _energy};
  if (starting) {
    return {Approach(_range->minimum, _energy, 8, 2), Approach(_range->maximum, _energy, 2, 11)};
  }
  return {Approach(_range->minimum, _energy, 11, 3), Approach(_range->maximum, _energy, 4, 11)};
}

void FarEndActivity::TrackThreshold(int minimum, bool starting) {
  // A minimum of 1536 gives 230 + (1024 * 230 >> 9) = 690; from 2560 upwards the margin is 230.
  const int margin =
      kThresholdMarginQ8 + ((std::max(kQuietMinimumQ8 - minimum, 0) * kThresholdMarginQ8) >> 9);
  if (starting || _blocksAboveThreshold > kStuckThresholdBlocks) {
    _threshold = minimum + margin;
  } else if (_threshold > _energy) {
    _threshold += (_energy + margin - _threshold) >> 6;
    _blocksAboveThreshold = 0;
  } else {
    ++_blocksAboveThreshold;
  }
  _loudThreshold = _threshold + kLoudMarginQ8;
}

int FarEndActivity::StepShift(bool starting) const {
  if (!_active) return 0;
  if (starting) return kFastestStepShift;
  if (!_range || Dynamics() <= 0) return kSlowestStepShift;
  constexpr int kSpan = kSlowestStepShift - kFastestStepShift;
  // With a range of 2000 to 3800, an energy of 3200 gives 9 - 1200 * 9 / 1800 = 3.
  return std::max(kSpan - (_energy - _range->minimum) * kSpan / Dynamics(), kFastestStepShift);
}

}  // namespace kavrel::aecm
