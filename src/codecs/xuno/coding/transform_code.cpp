/*
 * Codes a block of vectors as one symbol per coefficient. Quantize removes the means, scales,
 * rotates the block along both sides and rounds; Reconstruct undoes this in reverse. Write and
 * Read walk the symbols in the same order, each with its own slice of the shared tables.
 */
#include "codecs/xuno/coding/transform_code.h"

#include "codecs/xuno/frame.h"

namespace kavrel::xuno {
namespace {

using Values = TransformCode::Values;

enum class Direction { kForward, kInverse };

/// Applies a matrix to each of `count` vectors, and transposes the block so that a second call
/// works along its other side.
Values RotateAndTranspose(const Values& in, size_t count, size_t length,
                          std::span<const double> matrix, Direction direction) {
  // Swapping the strides reads the matrix transposed, which is the inverse of an orthonormal
  // matrix.
  const size_t rowStride = direction == Direction::kForward ? length : 1;
  const size_t columnStride = direction == Direction::kForward ? 1 : length;
  Values out{};
  for (size_t row = 0; row < length; ++row) {
    for (size_t column = 0; column < length; ++column) {
      const double weight = matrix[row * rowStride + column * columnStride];
      for (size_t v = 0; v < count; ++v) out[row * count + v] += weight * in[v * length + column];
    }
  }
  return out;
}

Values Rotate(const TransformCode& code, const Values& in, Direction direction) {
  const size_t length = code.scales.size();
  const size_t count = code.Size() / length;
  // Six vectors of 18 become 18 vectors of 6, and the second call turns them back. The matrices
  // act on different sides, so the inverse can keep this order.
  const Values half = RotateAndTranspose(in, count, length, code.within, direction);
  return RotateAndTranspose(half, length, count, code.across, direction);
}

}  // namespace

Values TransformCode::Transform(std::span<const double> values) const {
  Values centred{};
  for (size_t i = 0; i < Size(); ++i) {
    centred[i] = (values[i] - means[i]) * scales[i % scales.size()];
  }
  return Rotate(*this, centred, Direction::kForward);
}

TransformCode::Symbols TransformCode::Quantize(std::span<const double> values) const {
  const Values coefficients = Transform(values);
  Symbols symbols{};
  for (size_t i = 0; i < Size(); ++i) {
    // With a zero symbol of 3 and 8 symbols, the rounded value is held to -3 to 4, so a
    // coefficient of 5.2 gets symbol 7.
    const int zero = zeroSymbols[i];
    symbols[i] = static_cast<uint8_t>(
        zero + NearestWithin(coefficients[i], -zero, symbolCounts[i] - 1 - zero));
  }
  return symbols;
}

Values TransformCode::Reconstruct(const Symbols& symbols) const {
  Values coefficients{};
  // The increment adds the count of the coefficient just done: counts of 3 and 5 put the second
  // one's levels at 3.
  for (size_t i = 0, first = 0; i < Size(); first += symbolCounts[i++]) {
    coefficients[i] = levels.empty() ? symbols[i] - zeroSymbols[i] : levels[first + symbols[i]];
  }
  Values values = Rotate(*this, coefficients, Direction::kInverse);
  for (size_t i = 0; i < Size(); ++i) values[i] = values[i] / scales[i % scales.size()] + means[i];
  return values;
}

void TransformCode::Write(const Symbols& symbols, XunoBitstream& stream) const {
  // A table has one entry more than its symbols, so with counts of 3 and 5 the second starts at 4,
  // unlike in levels.
  for (size_t i = 0, first = 0; i < Size(); first += symbolCounts[i++] + 1) {
    stream.Write(symbols[i], cdfs.subspan(first, symbolCounts[i] + 1));
  }
}

bool TransformCode::Read(XunoBitstreamReader& stream, Symbols& symbols) const {
  for (size_t i = 0, first = 0; i < Size(); first += symbolCounts[i++] + 1) {
    const auto symbol = stream.ReadFrom(zeroSymbols[i], cdfs.subspan(first, symbolCounts[i] + 1));
    // Symbols before the failing one have already been replaced.
    if (!symbol) return false;
    symbols[i] = static_cast<uint8_t>(*symbol);
  }
  return true;
}

}  // namespace kavrel::xuno
