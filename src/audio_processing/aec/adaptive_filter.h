// The linear part of the echo canceller: a partitioned-block frequency-domain NLMS filter.
#pragma once

#include <array>
#include <cstddef>

#include "audio_processing/aec/transform.h"

namespace kavrel::aec {

/// The partitions lie side by side in the lanes of Float4 values. Filtering, and above all the two
/// transforms per partition that constrain the gradient, thus handle four partitions at a time.
class AdaptiveFilter {
 public:
  explicit AdaptiveFilter(bool narrowband);

  /// Takes the spectrum of the latest two far-end blocks and returns the echo expected in the
  /// newer.
  FloatBlock EstimateEcho(const Spectrum& farEnd);

  /// Learns from the spectrum of that estimate's error, with a block of zeros in front of it.
  void Adapt(const Spectrum& error);

  void Reset() { _weights = {}; }

  /// The partition with the most energy, which is the echo's delay in blocks.
  size_t StrongestPartition() const;

 private:
  static constexpr size_t kGroups = kPartitions / Float4::kLanes;

  void RememberFarEnd(const Spectrum& farEnd);
  FftBuffer FilterFarEnd() const;
  Spectrum ScaleError(const Spectrum& error) const;
  void Gradient(const Spectrum& error, std::array<FftBatch, kGroups>& gradients) const;

  /// One value of the packed spectrum, for the four partitions of a group.
  Float4 FarEnd(size_t group, size_t index) const {
    return Float4::Load(&_farHistory[index * kHistoryRow + _newest + group * Float4::kLanes]);
  }

  float _stepSize;
  float _errorLimit;
  Bins _farPower{};
  /// A row for each value of the packed spectrum, a column for each block. Each row holds its
  /// blocks twice over, so that the latest kPartitions, the newest first, always lie side by side
  /// from column _newest on: a new block is written in front of them, and nothing moves.
  static constexpr size_t kHistoryRow = 2 * kPartitions;
  std::array<float, kFftSize * kHistoryRow> _farHistory{};
  size_t _newest = 0;
  std::array<FftBatch, kGroups> _weights{};
};

}  // namespace kavrel::aec
