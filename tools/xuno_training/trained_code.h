// A transform code in the making. The caller sets what the format fixes, and has the rest fitted in
// the order of the functions here.
#pragma once

#include "codecs/xuno/coding/transform_code.h"
#include "xuno_training/statistics.h"

namespace kavrel::xuno::training {

using Observations = std::vector<TransformCode::Values>;

struct TrainedCode {
  std::vector<double> scales;
  std::vector<double> means;
  Matrix within;
  Matrix across;
  std::vector<uint8_t> symbolCounts;
  std::vector<uint8_t> zeroSymbols;
  std::vector<uint16_t> cdfs;
  std::vector<double> levels;

  TransformCode View() const;

  void FitMeans(const Observations& observations, size_t vectors);
  void FitWithin(const Observations& observations);

  /// Makes each alphabet large enough for all but the rarest values.
  void FitSymbolCounts(const Observations& observations);

  /// Centres each alphabet on the values that occur.
  void FitZeroSymbols(const Observations& observations);

  void FitCdfs(const Observations& observations);
  void FitLevels(const Observations& observations);
};

}  // namespace kavrel::xuno::training
