/*
 * Builds the orthonormal matrices and the cumulative distributions that the trained codes are made
 * of. Eigenbasis diagonalises a covariance by repeated plane rotations, then sorts and signs the
 * eigenvectors so that the result is well defined. The cosine basis follows the same row order,
 * with the row for the mean last, and can be bent to a given first column. Histogram turns counts
 * into 16-bit tables, after optional smoothing, which must come before Cdf to have an effect.
 */
#include "xuno_training/statistics.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace kavrel::xuno::training {
namespace {

/// Turns lines p and q into each other. Lines lie `across` apart, and their entries `along`.
void Rotate(Matrix& matrix, size_t size, size_t across, size_t along, size_t p, size_t q,
            double angle) {
  // An `across` of size and an `along` of 1 turn rows, and the reverse turns columns. The old
  // value of a is kept because b still needs it after a is overwritten.
  for (size_t i = 0; i < size; ++i) {
    double& a = matrix[p * across + i * along];
    double& b = matrix[q * across + i * along];
    const double oldA = a;
    a = std::cos(angle) * oldA + std::sin(angle) * b;
    b = std::cos(angle) * b - std::sin(angle) * oldA;
  }
}

/// Jacobi's method. Returns the eigenvectors as rows, and leaves the eigenvalues on the diagonal.
Matrix Diagonalize(Matrix& matrix, size_t size) {
  constexpr int kSweeps = 30;
  Matrix vectors(size * size);
  for (size_t i = 0; i < size; ++i) vectors[i * size + i] = 1;
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    for (size_t p = 0; p < size; ++p) {
      for (size_t q = p + 1; q < size; ++q) {
        // This angle makes the entry at (p, q) zero. For {2, 1, 1, 2} it is atan2(2, 0) / 2, or 45
        // degrees, and leaves 3 and 1 on the diagonal. atan2 also copes with equal diagonal
        // entries.
        const double angle =
            0.5 * std::atan2(2 * matrix[p * size + q], matrix[p * size + p] - matrix[q * size + q]);
        // Turning both rows and columns keeps the matrix symmetric. The vectors turn by rows only,
        // and so gather the product of all rotations.
        Rotate(matrix, size, size, 1, p, q, angle);
        Rotate(matrix, size, 1, size, p, q, angle);
        Rotate(vectors, size, size, 1, p, q, angle);
      }
    }
  }
  return vectors;
}

}  // namespace

Matrix ReversedDct(size_t size) {
  Matrix basis;
  // Counts down to 0 without letting the unsigned index wrap. Size 2 gives the rows {0.707,
  // -0.707} and {0.707, 0.707}.
  for (size_t k = size; k-- > 0;) {
    for (size_t n = 0; n < size; ++n) {
      basis.push_back(std::sqrt((k == 0 ? 1.0 : 2.0) / size) *
                      std::cos(std::numbers::pi * k * (n + 0.5) / size));
    }
  }
  return basis;
}

// Gram-Schmidt on the columns, after turning each row to the sign of its new first entry.
Matrix WithFirstColumn(Matrix basis, std::span<const double> column) {
  const size_t size = column.size();
  const auto at = [&](size_t row, size_t c) -> double& { return basis[row * size + c]; };
  const auto dot = [&](size_t a, size_t b) {
    double sum = 0;
    for (size_t row = 0; row < size; ++row) sum += at(row, a) * at(row, b);
    return sum;
  };

  for (size_t row = 0; row < size; ++row) {
    const double sign = at(row, 0) * column[row] < 0 ? -1 : 1;
    for (size_t c = 0; c < size; ++c) at(row, c) = c == 0 ? column[row] : sign * at(row, c);
  }
  // Takes from each column its overlap with all earlier ones, then scales it to unit length.
  // Column 0 is never changed, so it must come with unit length.
  for (size_t c = 1; c < size; ++c) {
    for (size_t earlier = 0; earlier < c; ++earlier) {
      const double overlap = dot(c, earlier) / dot(earlier, earlier);
      for (size_t row = 0; row < size; ++row) at(row, c) -= overlap * at(row, earlier);
    }
    const double length = std::sqrt(dot(c, c));
    for (size_t row = 0; row < size; ++row) at(row, c) /= length;
  }
  return basis;
}

Matrix Eigenbasis(Matrix covariance, size_t size) {
  const Matrix vectors = Diagonalize(covariance, size);
  std::vector<size_t> order(size);
  std::iota(order.begin(), order.end(), 0);
  // Diagonalize has left the eigenvalues, here the variances, on the diagonal of the local copy.
  // Ascending order puts the least variance first.
  std::ranges::sort(order, {}, [&](size_t i) { return covariance[i * size + i]; });

  Matrix basis;
  for (const size_t i : order) {
    const auto row = std::span(vectors).subspan(i * size, size);
    // Compares magnitudes but keeps the sign. An eigenvector's sign is arbitrary, and this settles
    // it: {-0.8, 0.6} becomes {0.8, -0.6}.
    const double largest = std::ranges::max(row, {}, [](double x) { return std::abs(x); });
    for (const double entry : row) basis.push_back(largest < 0 ? -entry : entry);
  }
  return basis;
}

void Histogram::Smooth(int passes) {
  const size_t last = _counts.size() - 1;
  for (int pass = 0; pass < passes; ++pass) {
    const std::vector<double> old = _counts;
    for (size_t i = 0; i <= last; ++i) {
      // At either end the missing neighbour is the symbol itself, so the total is kept: {4, 0, 0}
      // becomes {3, 1, 0}.
      _counts[i] = 0.5 * old[i] + 0.25 * (old[i == 0 ? 0 : i - 1] + old[std::min(i + 1, last)]);
    }
  }
}

// Returns one entry more than there are symbols, strictly rising from 0 to 65535. Counts of {3, 1}
// give {0, 49117, 65535}. There must be at least one count, since the total is a divisor.
std::vector<uint16_t> Histogram::Cdf() const {
  constexpr double kUniformShare = 0.002;
  constexpr size_t kMinCounts = 2;
  const size_t symbols = _counts.size();
  const double total = std::accumulate(_counts.begin(), _counts.end(), 0.0);

  std::vector<uint16_t> cdf = {0};
  double below = 0;
  for (size_t i = 1; i <= symbols; ++i) {
    below += (1 - kUniformShare) * _counts[i - 1] / total + kUniformShare / symbols;
    cdf.push_back(kMinCounts * i + std::lround(below * (65535 - kMinCounts * symbols)));
  }
  return cdf;
}

}  // namespace kavrel::xuno::training
