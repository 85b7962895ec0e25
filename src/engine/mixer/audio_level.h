// The peak meter behind the API's speech levels.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

namespace kavrel::engine {

/// One audio thread feeds it and any thread may read or clear it. A clear that meets an update may
/// be overwritten, which the next reading corrects.
class AudioLevel {
 public:
  /// After each reading the held peak is shifted right by `decayShift`.
  explicit AudioLevel(int decayShift = 2) : _decayShift(decayShift) {}

  /// Takes 10 ms. Every eleventh call makes a new reading.
  void ComputeLevel(std::span<const int16_t> samples);
  void Clear();

  int Level() const { return _level; }                    ///< 0..9, roughly logarithmic.
  int LevelFullRange() const { return _levelFullRange; }  ///< 0..32767.

 private:
  const int _decayShift;
  std::atomic<int> _peak = 0;
  std::atomic<int> _blocks = 0;
  std::atomic<int> _level = 0;
  std::atomic<int> _levelFullRange = 0;
};

}  // namespace kavrel::engine
