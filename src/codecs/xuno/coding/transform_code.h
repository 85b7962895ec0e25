// The one scheme by which all filter shapes and gains are coded: a few vectors a frame, with their
// means removed, decorrelated within each vector and across the vectors, and rounded.
#pragma once

#include "codecs/xuno/coding/arithmetic_coder.h"

namespace kavrel::xuno {

/// Values, coefficients and symbols all go vector by vector.
struct TransformCode {
  static constexpr size_t kMaxValues = 108;
  using Values = std::array<double, kMaxValues>;
  using Symbols = std::array<uint8_t, kMaxValues>;

  std::span<const double> scales;  ///< Quantiser steps per unit, for each place in a vector.
  std::span<const double> means;   ///< For each value.

  /// Orthonormal matrices, row by row, from the least to the most variance.
  std::span<const double> within;
  std::span<const double> across;

  // For each coefficient.
  std::span<const uint8_t> symbolCounts;
  std::span<const uint8_t> zeroSymbols;  ///< The symbol of a coefficient of 0.

  // The tables of all coefficients, end to end.
  std::span<const uint16_t> cdfs;
  std::span<const double> levels;  ///< What each symbol stands for; if empty, its cell's middle.

  size_t Size() const { return means.size(); }

  /// The coefficients, in quantiser steps.
  Values Transform(std::span<const double> values) const;
  Symbols Quantize(std::span<const double> values) const;
  Values Reconstruct(const Symbols& symbols) const;

  void Write(const Symbols& symbols, XunoBitstream& stream) const;
  [[nodiscard]] bool Read(XunoBitstreamReader& stream, Symbols& symbols) const;
};

}  // namespace kavrel::xuno
