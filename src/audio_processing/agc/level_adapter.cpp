/*
 * Steers the microphone level so that the envelope of speech stays near a target. For each 10 ms
 * frame it first follows the user's changes, backs off from clipping and deals with dead silence;
 * then it adds the frame's 2 ms energies and, during speech, compares the envelope with nested
 * zones and steps the level once it has stayed outside long enough. The level may pass the
 * device's maximum, up to a ceiling that sinks with steps down; that excess becomes a digital
 * boost. Steps are measured from the level at the start of the frame, so this must be recorded
 * first.
 */
#include "audio_processing/agc/level_adapter.h"

#include <algorithm>
#include <numeric>

namespace kavrel::agc {
namespace {

constexpr int kFrameMs = 10;
constexpr int kEnergyBlockMs = 2;

// The envelope aimed at, which is speech at -20 dBFS, and the zones of 1, 2 and 5 dB around it.
struct Zone {
  int64_t lower;
  int64_t upper;
};
constexpr int64_t kTargetEnvelope = 13420950;
constexpr Zone kNarrowZone{10660640, 16895980};
constexpr Zone kWideZone{8468050, 21270780};
constexpr Zone kOuterZone{4244080, 42440780};

// How long the envelope must stay outside a zone before the level changes.
struct Holds {
  int innerMs;
  int outerMs;
};
constexpr Holds kShortHolds{520, 340};
constexpr Holds kLongHolds{1000, 500};
constexpr int kSettledMs = 4000;

// Factors for the height above the floor: about 0.90, 0.95 and 0.965.
constexpr int64_t kBackOffQ15 = 29591;
constexpr int64_t kOuterStepDownQ15 = 31130;
constexpr int64_t kInnerStepDownQ15 = 31621;
constexpr int kBackOffGraceMs = 100;

// A squared peak >> 20 above this is within 0.7 dB of full scale.
constexpr int32_t kClippingPeak = 875;
constexpr int32_t kSaturationLimit = 25000;
constexpr int32_t kSaturationDecayQ15 = 32440;

// Ten block peaks of amplitude 7 sum to 490 and are silent; ten of 8 sum to 640 and are not.
constexpr int64_t kSilentPeakSum = 500;
constexpr int kSilenceMs = 500;
constexpr int64_t kSilenceStepUpQ10 = 1126;
constexpr int kMuteGuardMs = 8000;

constexpr int kPeakSearchMs = 250;

}  // namespace

// The factor by which a level is raised falls with the level's place in the range, along eight
// straight lines.
struct LevelAdapter::RaiseCurve {
  int64_t FactorQ14(int64_t placeQ14) const {
    constexpr std::array<int64_t, 7> kLimitsQ14 = {1312, 2622, 3933, 5244, 6555, 7865, 12125};
    // A place equal to a limit belongs to the next line, and one beyond the last limit to the
    // eighth. The inner curve runs from a factor of 1.125 at the floor to about 1.01 at the top.
    const auto segment = std::ranges::upper_bound(kLimitsQ14, placeQ14) - kLimitsQ14.begin();
    return offsetsQ14[segment] - ((slopesQ13[segment] * placeQ14) >> 13);
  }

  std::array<int16_t, 8> slopesQ13;
  std::array<int16_t, 8> offsetsQ14;
};

// Starting on the target means that no step is due until speech has moved the envelope.
LevelAdapter::Energy::Energy() : envelope(kTargetEnvelope) { history.fill(1000); }

void LevelAdapter::Energy::Add(int32_t block) {
  // Swaps the oldest block for the newest in a running sum, kept at an eighth of its scale.
  sum += (block - history[position]) >> 3;
  history[position] = block;
  position = (position + 1) % history.size();
  fast += (block - fast) >> 6;
}

LevelAdapter::LevelAdapter(int32_t minimum, int32_t maximum, bool raiseLowStart)
    : _raiseLowStart(raiseLowStart), _level(maximum) {
  // A quarter is added to the range for the boost. For 0..255 the ceiling is 255 + 63 = 318 and
  // the output floor 3180 >> 8 = 12.
  const int64_t ceiling = maximum + ((int64_t{maximum} - minimum) >> 2);
  _limits = {.floor = minimum,
             .deviceMaximum = maximum,
             .initialCeiling = ceiling,
             .ceiling = ceiling,
             .outputFloor = minimum + (((ceiling - minimum) * 10) >> 8),
             .raiseCeiling = maximum};
}

int32_t LevelAdapter::DeviceLevel() const {
  return static_cast<int32_t>(std::min(_level, _limits.deviceMaximum));
}

std::optional<int> LevelAdapter::BoostTarget() const {
  if (_level <= _limits.deviceMaximum) return std::nullopt;
  // The level is held at or below the ceiling, so one above the device's maximum implies a divisor
  // above zero. At the ceiling the boost is greatest.
  return static_cast<int>((_level - _limits.deviceMaximum) * kMaxBoostIndex /
                          (_limits.ceiling - _limits.deviceMaximum));
}

std::optional<LevelAdvice> LevelAdapter::KavrelAgc_AdaptAnalogLevel(
    int32_t deviceLevel, const MicrophoneAnalyser& microphone, bool echo) {
  // Refused before any state changes.
  if (deviceLevel < _limits.floor || deviceLevel > _limits.deviceMaximum) return std::nullopt;
  AcceptDeviceLevel(deviceLevel);

  const MicrophoneFrame& frame = microphone.Front();
  bool clipsAtLowestLevel = false;
  if (KavrelAgc_CheckSaturation(frame.peaks)) {
    BackOff();
    // Must precede the final clamp, which would hide it. With an output floor of 12, a level of 13
    // backs off to 11, which gives the warning, and is then put back to 12.
    clipsAtLowestLevel = _level < _limits.outputFloor;
  }
  KavrelAgc_CheckZeroInput(frame.peaks);
  KavrelAgc_UpdateSpeechThreshold(microphone.Activity().longTerm.deviationQ10);

  for (const int32_t energy : frame.energies) {
    _energy.Add(energy);
    if (microphone.Activity().logRatioQ10 > _speechThresholdQ10) {
      TrackSpeech();
      Steer();
    }
  }

  // Steps down still pass. In the frame where silence raises the level the guard is exactly
  // kMuteGuardMs, so that one raise passes too; the following frames are held.
  if (echo || (_muteGuardMs > 0 && _muteGuardMs < kMuteGuardMs)) {
    _level = std::min(_level, _levelAtFrameStart);
  }
  _level = std::max(std::min(_level, _limits.ceiling), _limits.outputFloor);
  return LevelAdvice{DeviceLevel(), clipsAtLowestLevel};
}

// A tenth of the way up.
int64_t LevelAdapter::StartLevel() const {
  return _limits.floor + (((_limits.ceiling - _limits.floor) * 51) >> 9);
}

// A level other than the one recommended was set by the user, and is followed.
void LevelAdapter::AcceptDeviceLevel(int64_t deviceLevel) {
  if (!_started) {
    _started = true;
    _level = _raiseLowStart ? std::max(deviceLevel, StartLevel()) : deviceLevel;
  } else if (deviceLevel != DeviceLevel()) {
    _level = deviceLevel < _limits.outputFloor ? StartLevel() : deviceLevel;
  }
  _limits.ceiling = std::max(_limits.ceiling, _level);
  _levelAtFrameStart = _level;
}

bool LevelAdapter::KavrelAgc_CheckSaturation(const PeakSquares& peaks) {
  for (const int32_t peak : peaks) {
    if (peak >> 20 > kClippingPeak) {
      _saturation += peak >> 20;
    }
  }
  // A frame of full-scale blocks adds about 10230, so the third in a row passes the limit. Lone
  // peaks fade by 1% per frame.
  const bool saturated = _saturation > kSaturationLimit;
  _saturation = saturated ? 0 : (_saturation * kSaturationDecayQ15) >> 15;
  return saturated;
}

void LevelAdapter::BackOff() {
  _energy.envelope = (_energy.envelope >> 3) * 7;
  Lower(kBackOffQ15, 2);
  RestartSpeech();
  // A negative count delays the next step down, as the envelope needs time to show the lower
  // level.
  _dwell.above = -kBackOffGraceMs;
  _dwell.inside = 0;
  _muteGuardMs = 0;
  _wideZone = false;
  _longHolds = false;
}

// Some devices deliver nothing at all at a low level.
void LevelAdapter::KavrelAgc_CheckZeroInput(const PeakSquares& peaks) {
  const bool silent = std::accumulate(peaks.begin(), peaks.end(), int64_t{0}) < kSilentPeakSum;
  _silentMs = silent ? _silentMs + kFrameMs : 0;
  _muteGuardMs = std::max(_muteGuardMs - kFrameMs, 0);
  if (_silentMs <= kSilenceMs) return;
  _silentMs = 0;
  // In the lower half of the range the level goes up by a tenth, but not beyond the level from
  // which it was last lowered.
  if (_level < (_limits.floor + 1 + _limits.deviceMaximum) >> 1) {
    _level = std::min((_level * kSilenceStepUpQ10) >> 10, _limits.raiseCeiling);
  }
  RestartSpeech();
  _muteGuardMs = kMuteGuardMs;
}

// The steadier the signal's level, the further a frame must stand out to count as speech.
void LevelAdapter::KavrelAgc_UpdateSpeechThreshold(int32_t deviationQ10) {
  constexpr int32_t kSteadyDeviationQ10 = 2500;
  constexpr int32_t kLivelyDeviationQ10 = 4500;
  constexpr int32_t kSteadyThresholdQ10 = 1500;
  constexpr int32_t kLivelyThresholdQ10 = 400;
  if (deviationQ10 < kSteadyDeviationQ10) {
    _speechThresholdQ10 = kSteadyThresholdQ10;
    return;
  }
  // A deviation of 3500 gives 400 + 500 = 900. The threshold jumps up for a steady signal but
  // approaches this target by 1/32 per frame, so 1500 becomes 1481.
  const int32_t target =
      kLivelyThresholdQ10 + (std::max(kLivelyDeviationQ10 - deviationQ10, 0) >> 1);
  _speechThresholdQ10 = (31 * _speechThresholdQ10 + target) >> 5;
}

void LevelAdapter::TrackSpeech() {
  if (_energy.speechMs < kPeakSearchMs) {
    _energy.speechMs += kEnergyBlockMs;
    _energy.peak = std::max(_energy.peak, _energy.fast);
  } else if (_energy.speechMs == kPeakSearchMs) {
    // Reached once per search: the extra step takes the count past the equality. The envelope then
    // restarts from the loudest short-term energy, scaled like the sum, instead of creeping there
    // over seconds.
    _energy.speechMs += kEnergyBlockMs;
    _energy.envelope = (_energy.peak >> 3) * std::ssize(_energy.history);
  }
  _energy.envelope += (_energy.sum - _energy.envelope) >> 10;
}

void LevelAdapter::Steer() {
  static constexpr RaiseCurve kOuterCurve{{21793, 12517, 7189, 4129, 2372, 1362, 472, 78},
                                          {25395, 23911, 22206, 20737, 19612, 18805, 17951, 17367}};
  static constexpr RaiseCurve kInnerCurve{{2063, 1731, 1452, 1218, 1021, 857, 597, 337},
                                          {18432, 18379, 18290, 18177, 18052, 17920, 17670, 17286}};
  const Zone innerZone = _wideZone ? kWideZone : kNarrowZone;
  const Holds holds = _longHolds ? kLongHolds : kShortHolds;

  // The outer zone is tested before the inner one, which it encloses. Both share a counter per
  // side, so time spent just outside the inner zone also counts towards the shorter outer hold.
  if (_energy.envelope > kOuterZone.upper) {
    if (StaysAbove(holds.outerMs)) {
      StepDown(kOuterStepDownQ15);
      RestartSpeech();
    }
  } else if (_energy.envelope > innerZone.upper) {
    if (StaysAbove(holds.innerMs)) {
      StepDown(kInnerStepDownQ15);
    }
  } else if (_energy.envelope < kOuterZone.lower) {
    if (StaysBelow(holds.outerMs)) {
      StepUp(kOuterCurve, 2);
    }
  } else if (_energy.envelope < innerZone.lower) {
    if (StaysBelow(holds.innerMs)) {
      StepUp(kInnerCurve, 1);
    }
  } else {
    StayInside();
  }
}

// These count one more block, and start over when that exceeds the hold time.
bool LevelAdapter::StaysAbove(int holdMs) {
  const int ms = _dwell.above + kEnergyBlockMs;
  // Naming one counter clears the others, so a hold must be unbroken by blocks on the other side
  // or inside.
  _dwell = {.above = ms > holdMs ? 0 : ms};
  return ms > holdMs;
}

bool LevelAdapter::StaysBelow(int holdMs) {
  const int ms = _dwell.below + kEnergyBlockMs;
  _dwell = {.below = ms > holdMs ? 0 : ms};
  return ms > holdMs;
}

void LevelAdapter::StayInside() {
  _dwell = {.inside = _dwell.inside};
  if (_dwell.inside <= kSettledMs) {
    _dwell.inside += kEnergyBlockMs;
  } else {
    // A level that has proved right for over 4 s of speech is then moved less readily. BackOff
    // undoes both.
    _wideZone = true;
    _longHolds = true;
  }
}

// A step also moves the envelope ahead to where the new level will take it.
void LevelAdapter::StepDown(int64_t factorQ15) {
  // The ceiling moves a sixteenth of the way to the level: 318 and 200 give 310.
  _limits.ceiling = std::max(_limits.deviceMaximum, (15 * _limits.ceiling + _level) >> 4);
  _energy.envelope = (_energy.envelope >> 6) * 53;
  Lower(factorQ15, 1);
}

void LevelAdapter::Lower(int64_t factorQ15, int minimumStep) {
  _limits.raiseCeiling = _level;
  // The minimum step keeps rounding from swallowing the change. The result may fall below the
  // floor; the clamp at the end of the frame corrects that.
  _level = std::min(_limits.floor + (((_level - _limits.floor) * factorQ15) >> 15),
                    _levelAtFrameStart - minimumStep);
}

void LevelAdapter::StepUp(const RaiseCurve& curve, int minimumStep) {
  const int64_t height = _level - _limits.floor;
  const int64_t range = _limits.initialCeiling - _limits.floor;
  // An empty range counts as its top, which avoids a division by zero. The initial ceiling is used
  // because the current one moves and would shift the curve.
  const int64_t placeQ14 = range == 0 ? 1 << 14 : (height << 14) / range;
  _level = std::max(_limits.floor + ((height * curve.FactorQ14(placeQ14)) >> 14),
                    _levelAtFrameStart + minimumStep);
  _energy.envelope = (_energy.envelope >> 6) * 67;
}

void LevelAdapter::RestartSpeech() {
  _energy.speechMs = 0;
  _energy.peak = 0;
}

}  // namespace kavrel::agc
