// Holds the far-end samples of an echo control until their echo is about to be captured.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "audio_processing/utility/block_framer.h"
#include "audio_processing/utility/ring_buffer.h"

namespace kavrel::apm {

/// During start-up the buffer waits for the reported sound-card delay to settle and then fills to
/// three quarters of it. The rest of the delay, the "excess", is left to the echo control's core.
class FarEndBuffer {
 public:
  /// The band rate is 8000 or 16000.
  explicit FarEndBuffer(int bandRateHz) : _framesPer10Ms(bandRateHz / (100 * kFrameSamples)) {}

  /// Whether a call may carry this many samples: one or two frames.
  static bool IsFrameCount(int samples) {
    return samples == kFrameSamples || samples == 2 * kFrameSamples;
  }

  /// A capture call must also cover at least 10 ms, the unit in which start-up counts.
  bool IsCaptureLength(int samples) const {
    return IsFrameCount(samples) && samples >= SamplesPer10Ms();
  }

  int FramesPer10Ms() const { return _framesPer10Ms; }
  int SamplesPer10Ms() const { return _framesPer10Ms * kFrameSamples; }
  bool InStartup() const { return _inStartup; }

  /// Takes the caller's delay. False when it lay outside 0..500 ms and was clamped.
  [[nodiscard]] bool SetSoundCardDelay(int delayMs);

  /// Advances start-up by one capture call of the given length.
  void AdvanceStartup(int samples);

  /// The part of the sound-card delay that the buffered samples do not cover.
  int ExcessDelaySamples() const { return SoundCardSamples() - Available(); }

  void Write(std::span<const int16_t> samples);

  /// The far end for the call's first or second frame. When the buffer has run dry, the frame last
  /// used in that position is repeated.
  const Frame& NextFrame(int position);

  /// Makes the excess delay one frame larger.
  void DropFrame();

  /// Makes the excess delay smaller by stepping back toward half the sound-card delay.
  void Rewind();

 private:
  struct DelayCheck {
    int calls = 0;
    int stableReadings = 0;
    int firstMs = 0;
    int sumMs = 0;
  };

  static constexpr int kCapacitySamples = 4000;

  int Available() const { return KavrelRingBuffer_Available(_samples.get()); }
  int SoundCardSamples() const { return _soundCardMs * SamplesPer10Ms() / 10; }
  void CheckDelay(int tensOfMs);

  int _framesPer10Ms;
  OwnedRingBuffer _samples = MakeRingBuffer(kCapacitySamples);
  std::array<Frame, 2> _lastFrames{};
  int _soundCardMs = 0;
  bool _inStartup = true;
  DelayCheck _check;
  std::optional<int> _startFrames;  ///< Known once the delay check is over.
};

}  // namespace kavrel::apm
