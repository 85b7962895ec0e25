// Orthonormal bases and symbol distributions from samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kavrel::xuno::training {

/// Square, row by row. The rows of a basis go from the least to the most variance.
using Matrix = std::vector<double>;

/// The DCT-II with its constant row last.
Matrix ReversedDct(size_t size);

/// The orthonormal matrix that has this first column and is otherwise closest to `basis`.
Matrix WithFirstColumn(Matrix basis, std::span<const double> column);

/// The eigenvectors of a covariance matrix, each with its largest entry positive.
Matrix Eigenbasis(Matrix covariance, size_t size);

class Histogram {
 public:
  explicit Histogram(size_t symbols) : _counts(symbols) {}

  void Add(size_t symbol) { ++_counts.at(symbol); }

  /// Shares every count with the neighbouring symbols, for an alphabet that is thinly sampled.
  void Smooth(int passes);

  /// Every symbol gets at least 2 of the 65535, and a little more for sounds unlike the training.
  std::vector<uint16_t> Cdf() const;

 private:
  std::vector<double> _counts;
};

/// The mean of a quantiser cell's values. It stays near the cell's middle while there are few.
class Centroid {
 public:
  explicit Centroid(double middle) : _sum(kPriorWeight * middle) {}

  void Add(double value) {
    _sum += value;
    ++_weight;
  }
  double Mean() const { return _sum / _weight; }

 private:
  static constexpr double kPriorWeight = 10;

  double _sum;
  double _weight = kPriorWeight;
};

}  // namespace kavrel::xuno::training
