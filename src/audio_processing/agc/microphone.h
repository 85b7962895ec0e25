// What the gain control does to the microphone signal before any other processing: the gain that
// stands in for a device level, and the measurements on which the next level is chosen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "audio_processing/agc/activity_detector.h"
#include "audio_processing/agc/frame.h"

namespace kavrel::agc {

inline constexpr int kMaxBoostIndex = 31;  ///< +10 dB.

inline constexpr int kVirtualLevelUnity = 127;
inline constexpr int kVirtualLevelMax = 255;

/// Amplifies by 0..10 dB.
void ApplyBoost(const Bands& frame, int boostIndex);

/// Amplifies by -20..+30 dB. Each clipped sample lowers the level by one; returns what is left of
/// it.
int ApplyVirtualLevel(const Bands& frame, int level);

/// Whether a frame is too weak, or crosses zero too seldom or too often, to be speech.
bool IsLowLevelSignal(std::span<const int16_t> frame, bool narrowband);

/// The measurements of 10 ms.
struct MicrophoneFrame {
  PeakSquares peaks{};
  std::array<int32_t, kBlocksPerFrame / 2> energies{};  ///< Below 4 kHz, for each 2 ms.
};

/// Queues the measurements of up to two frames until the level is adapted.
class MicrophoneAnalyser {
 public:
  /// Takes 10 or 20 ms, as pieces of `frameSamples`.
  void Analyse(std::span<const int16_t> samples, size_t frameSamples);

  /// The oldest queued frame; while the queue is empty, the one before.
  const MicrophoneFrame& Front() const { return _queue[0]; }
  void Pop();

  const ActivityDetector& Activity() const { return _activity; }

 private:
  MicrophoneFrame Measure(std::span<const int16_t> frame);

  std::array<MicrophoneFrame, 2> _queue;
  size_t _queued = 0;
  HalfBandState _decimator{};
  ActivityDetector _activity;
};

}  // namespace kavrel::agc
