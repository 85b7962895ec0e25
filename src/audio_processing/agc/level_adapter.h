// The analog half of the gain control: steers the microphone level until speech has the right
// energy, backs off when the signal clips, and raises a level that yields only silence.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "audio_processing/agc/microphone.h"

namespace kavrel::agc {

struct LevelAdvice {
  int32_t level;
  bool clipsAtLowestLevel;
};

class LevelAdapter {
 public:
  /// `raiseLowStart` lifts a first level in the lowest tenth of the range.
  LevelAdapter(int32_t minimum, int32_t maximum, bool raiseLowStart);

  /// Takes 10 ms of measurements and the level they were made at. None for a level out of range.
  std::optional<LevelAdvice> KavrelAgc_AdaptAnalogLevel(int32_t deviceLevel,
                                                        const MicrophoneAnalyser& microphone,
                                                        bool echo);

  /// The level wanted, as far as the device can give it.
  int32_t DeviceLevel() const;

  /// The boost index that makes up for the rest; none when there is no rest.
  std::optional<int> BoostTarget() const;

  void SetLevel(int32_t level) { _level = std::min<int64_t>(level, _limits.ceiling); }
  void NarrowTargetZone() { _wideZone = false; }

 private:
  struct Limits {
    int64_t floor;
    int64_t deviceMaximum;
    int64_t initialCeiling;  ///< A quarter of the range above the device's maximum.
    int64_t ceiling;
    int64_t outputFloor;   ///< Nothing lower is recommended.
    int64_t raiseCeiling;  ///< Silence raises the level no further than where it was last too loud.
  };

  /// Energies of 2 ms blocks.
  struct Energy {
    Energy();
    void Add(int32_t block);

    std::array<int32_t, 10> history;
    size_t position = 0;
    int64_t sum = 1250;  ///< An eighth of the history's.
    int64_t fast = 16284;
    int64_t peak = 0;
    int64_t envelope;  ///< Of `sum` during speech: this is what the level is steered by.
    int speechMs = 0;  ///< 250 ms after a restart, the envelope is set from the peak.
  };

  /// For how long the envelope has been where it is, in ms of speech.
  struct Dwell {
    int above = 0;
    int below = 0;
    int inside = 0;
  };

  struct RaiseCurve;

  int64_t StartLevel() const;
  void AcceptDeviceLevel(int64_t deviceLevel);
  bool KavrelAgc_CheckSaturation(const PeakSquares& peaks);
  void BackOff();
  void KavrelAgc_CheckZeroInput(const PeakSquares& peaks);
  void KavrelAgc_UpdateSpeechThreshold(int32_t deviationQ10);
  void TrackSpeech();
  void Steer();
  bool StaysAbove(int holdMs);
  bool StaysBelow(int holdMs);
  void StayInside();
  void StepDown(int64_t factorQ15);
  void Lower(int64_t factorQ15, int minimumStep);
  void StepUp(const RaiseCurve& curve, int minimumStep);
  void RestartSpeech();

  bool _raiseLowStart;
  bool _started = false;
  Limits _limits;
  int64_t _level;  ///< May exceed the device's maximum, up to the ceiling.
  int64_t _levelAtFrameStart = 0;

  Energy _energy;
  Dwell _dwell;
  /// After a long time on target the zone widens and the level changes more reluctantly.
  bool _wideZone = false;
  bool _longHolds = false;

  int32_t _speechThresholdQ10 = 400;
  int32_t _saturation = 0;
  int _silentMs = 0;
  int _muteGuardMs = 0;  ///< After silence the level may not rise for a while.
};

}  // namespace kavrel::agc
