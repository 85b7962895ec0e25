// The decoded audio: what has been played lately, followed by what is still to be played.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "jitter_buffer/sample_rate.h"

namespace kavrel::tesva {

using Samples = std::span<int16_t>;
using ConstSamples = std::span<const int16_t>;

/// The most that one instruction may decode to: 60 ms at 32 kHz.
inline constexpr int kMaxDecodedSamples = 1920;

/// The longest pitch period that is searched for, 15 ms, at 8 kHz and at the highest rate.
inline constexpr int kMaxLagAt8kHz = 120;
inline constexpr int kMaxLag = kMaxLagAt8kHz * kMaxFsMult;

/// A window that slides along a longer array, so that samples are moved only once in many blocks.
class SpeechBuffer {
 public:
  /// Tail can always reach this far back before the unplayed samples.
  static constexpr int kMinHistory = 1024;

  /// The most that can be added at once.
  static constexpr int kMaxAppend = kMaxDecodedSamples + kMaxLag;

  SpeechBuffer() { Clear(SampleRate()); }

  /// Leaves silence, of which only the overlap is unplayed.
  void Clear(SampleRate rate);

  /// The samples after the playout position, the overlap included.
  int Unplayed() const { return _endPosition - _currentPosition; }

  Samples Tail(int count) { return std::span(_samples).subspan(_endPosition - count, count); }

  void Append(ConstSamples samples) { ReplaceTail(0, samples); }

  /// `samples` must not lie in this buffer.
  void ReplaceTail(int count, ConstSamples samples);

  /// Plays `out.size()` samples, which must be there.
  void Play(Samples out);

  /// Moves the playout position so that `unplayed` samples remain, unless it would go back too far.
  void Seek(int64_t unplayed);

 private:
  static constexpr int kKeptHistory = 565 * kMaxFsMult;

  // Twice the most that any operation leaves. Only a stream built to do so gets further ahead.
  static constexpr int kMaxUnplayed = 2 * kMaxAppend;

  void MakeRoom(int count);

  std::array<int16_t, kKeptHistory + kMaxUnplayed + kMaxAppend> _samples;
  int _currentPosition = 0;
  int _endPosition = 0;
};

}  // namespace kavrel::tesva
