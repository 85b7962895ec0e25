// The jitter buffer's sampling rate, and the spans of time that follow from it.
#pragma once

#include <cstdint>

namespace kavrel::tesva {

/// Rates are 8 kHz times 1, 2 or 4. Lengths are given at 8 kHz and scaled by that multiple.
inline constexpr int kMaxFsMult = 4;

class SampleRate {
 public:
  static constexpr bool IsSupported(int hz) { return hz == 8000 || hz == 16000 || hz == 32000; }

  constexpr SampleRate() = default;
  constexpr explicit SampleRate(int hz) : _fsMult(hz / 8000) {}

  constexpr int Hz() const { return 8000 * _fsMult; }
  constexpr int Mult() const { return _fsMult; }

  /// The samples in one output block of 10 ms.
  constexpr int Block() const { return 80 * _fsMult; }

  /// The samples at the end of the decoded audio that are held back for a cross-fade.
  constexpr int Overlap() const { return 5 * _fsMult; }

  constexpr int64_t ToMs(int64_t samples) const { return samples / (8 * _fsMult); }

  constexpr bool operator==(const SampleRate&) const = default;

 private:
  int _fsMult = 1;
};

}  // namespace kavrel::tesva
