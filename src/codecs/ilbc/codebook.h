// The adaptive codebook, whose vectors are cut from the excitation decoded so far, and its gains
// (RFC 3951, 3.6.3 and 3.6.4.2).
#pragma once

#include "codecs/ilbc/frame.h"

namespace kavrel::ilbc {

inline constexpr int kMaxMemoryLength = 147;
inline constexpr int kMaxCodebookSize = 256;

/// A segment's samples in the direction in which it is coded. A short one leaves the end unused.
using Vector = std::array<int16_t, kSubBlockLength>;

/// A codebook has two halves, one cut from the memory and one from a filtered copy of it. Each has
/// plain vectors, the newest first. For a whole sub-block, augmented vectors follow: they repeat
/// the last 20 to 39 samples, for pitch periods shorter than the vector.
struct CodebookShape {
  int vectorLength;

  constexpr bool IsWhole() const { return vectorLength == kSubBlockLength; }
  constexpr int MemoryLength() const { return IsWhole() ? kMaxMemoryLength : 85; }
  constexpr int PlainVectors() const { return MemoryLength() - vectorLength + 1; }
  constexpr int AugmentedVectors() const { return IsWhole() ? kSubBlockLength / 2 : 0; }
  constexpr int HalfSize() const { return PlainVectors() + AugmentedVectors(); }
  constexpr int Size() const { return 2 * HalfSize(); }
};

class Codebook {
 public:
  /// `memory` holds shape.MemoryLength() samples, the newest last.
  Codebook(CodebookShape shape, const int16_t* memory);

  const CodebookShape& Shape() const { return _shape; }

  /// The vector of an index below Shape().Size(). An augmented one is built in `room`.
  const int16_t* At(int index, Vector& room) const;

 private:
  CodebookShape _shape;
  std::array<std::array<int16_t, kMaxMemoryLength>, 2> _halves{};
};

/// The gains of the three stages in turn, each relative to the one before. All are in Q14.
class GainLadder {
 public:
  /// The first stage's levels, which are absolute and positive.
  static std::span<const int16_t> FirstLevels();

  /// The index of the current stage that comes nearest.
  uint8_t Quantize(int32_t gain) const;

  /// Returns the gain of that index and moves on to the next stage.
  int32_t Step(uint8_t index);

 private:
  int _stage = 0;
  int32_t _scale = 1 << 14;
};

/// The sum of the three stages.
Vector KavrelIlbc_BuildCodebookVector(const Codebook& codebook, const SegmentCode& code);

}  // namespace kavrel::ilbc
