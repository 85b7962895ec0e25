// Tells typing from talking.
#pragma once

namespace kavrel::engine {

/// A key click looks to the voice detector like the start of an utterance. Each start that
/// coincides with a key press earns a penalty, which wears off within a second.
class TypingDetector {
 public:
  /// Takes one 10 ms frame and returns whether to warn.
  bool Update(bool voiceActive, bool keyPressed) {
    const bool onset = voiceActive && _activeFrames < kOnsetFrames;
    _activeFrames = voiceActive ? _activeFrames + onset : 0;
    const bool suspect = keyPressed && onset;
    if (suspect) _penalty += kPenaltyPerHit;
    const bool warn = suspect && _penalty > kWarningPenalty;
    if (_penalty > 0) --_penalty;
    return warn;
  }

 private:
  static constexpr int kOnsetFrames = 10;
  static constexpr int kPenaltyPerHit = 100;
  static constexpr int kWarningPenalty = 300;

  int _activeFrames = 0;
  int _penalty = 0;
};

}  // namespace kavrel::engine
