/*
 * Fits the parts of a transform code to observed vectors, one part per call. Each fit works
 * through View, which presents whatever has been set so far, so a later fit sees the results of
 * the earlier ones. Means and the inner basis are replaced when fitted, but alphabets,
 * distributions and levels are appended, so those fits must start from empty lists.
 */
#include "xuno_training/trained_code.h"

#include "codecs/xuno/frame.h"

namespace kavrel::xuno::training {
namespace {

constexpr int kMaxSymbols = 50;
constexpr double kOutlierShare = 0.00005;

struct Extent {
  int low;
  int high;
};

Observations Transformed(const TrainedCode& code, Observations observations) {
  for (auto& values : observations) values = code.View().Transform(values);
  return observations;
}

/// Of each rounded coefficient, without its outliers. It includes 0.
std::vector<Extent> ExtentsOf(const TrainedCode& code, const Observations& observations) {
  const Observations coefficients = Transformed(code, observations);
  // Dropped at each end. 50000 observations lose 2 there, and fewer than 20000 lose none.
  const auto outliers = static_cast<size_t>(kOutlierShare * coefficients.size());
  std::vector<Extent> extents;
  for (size_t i = 0; i < code.means.size(); ++i) {
    std::vector<int> rounded;
    for (const auto& values : coefficients) rounded.push_back(Nearest(values[i]));
    std::ranges::sort(rounded);
    // Including 0 makes sure that the extent always spans the zero symbol, even if all values lie
    // on one side.
    extents.push_back({std::min(rounded[outliers], 0), std::max(rounded.rbegin()[outliers], 0)});
  }
  return extents;
}

}  // namespace

TransformCode TrainedCode::View() const {
  return {scales, means, within, across, symbolCounts, zeroSymbols, cdfs, levels};
}

void TrainedCode::FitMeans(const Observations& observations, size_t vectors) {
  means.assign(vectors * scales.size(), 0);
  for (const auto& values : observations) {
    for (size_t i = 0; i < means.size(); ++i) means[i] += values[i] / observations.size();
  }
}

void TrainedCode::FitWithin(const Observations& observations) {
  const size_t size = scales.size();
  // Pools all vectors of an observation into one matrix, as they share one basis. The sum is not
  // divided by the count, since that would change neither the eigenvectors nor their order.
  Matrix covariance(size * size);
  for (const auto& values : observations) {
    for (size_t first = 0; first < means.size(); first += size) {
      const auto centred = [&](size_t i) {
        return (values[first + i] - means[first + i]) * scales[i];
      };
      for (size_t i = 0; i < size * size; ++i) {
        covariance[i] += centred(i / size) * centred(i % size);
      }
    }
  }
  within = Eigenbasis(covariance, size);
}

void TrainedCode::FitSymbolCounts(const Observations& observations) {
  for (const Extent extent : ExtentsOf(*this, observations)) {
    // An extent of -3 to 4 needs 8 symbols. Wider ones are cut to the limit.
    symbolCounts.push_back(std::min(extent.high - extent.low + 1, kMaxSymbols));
  }
}

void TrainedCode::FitZeroSymbols(const Observations& observations) {
  for (const Extent extent : ExtentsOf(*this, observations)) {
    // The size of the list so far is the index of the entry about to be added.
    const int last = symbolCounts[zeroSymbols.size()] - 1;
    // Splits any shortage evenly between both ends. For -3 to 4 with 8 symbols it gives (7 + 3 -
    // 4) / 2 = 3, an exact fit. For -40 to 30 with 50 symbols it gives 29, which covers -29 to 20.
    zeroSymbols.push_back(std::clamp((last - extent.low - extent.high) / 2, 0, last));
  }
}

void TrainedCode::FitCdfs(const Observations& observations) {
  std::vector<Histogram> histograms(symbolCounts.begin(), symbolCounts.end());
  for (const auto& values : observations) {
    const auto symbols = View().Quantize(values);
    for (size_t i = 0; i < histograms.size(); ++i) histograms[i].Add(symbols[i]);
  }
  for (size_t i = 0; i < histograms.size(); ++i) {
    // Fitted alphabets never exceed kMaxSymbols, so only large ones set by the caller are
    // smoothed.
    histograms[i].Smooth(symbolCounts[i] > 2 * kMaxSymbols ? 4 : 0);
    // The tables lie end to end, each one entry longer than its alphabet, so symbolCounts is
    // needed to find where one starts.
    std::ranges::copy(histograms[i].Cdf(), std::back_inserter(cdfs));
  }
}

// Values beyond the alphabet are left out: they would drag an end cell away from its own values.
void TrainedCode::FitLevels(const Observations& observations) {
  const Observations coefficients = Transformed(*this, observations);
  for (size_t i = 0; i < means.size(); ++i) {
    std::vector<Centroid> cells;
    for (int symbol = 0; symbol < symbolCounts[i]; ++symbol) {
      // The middle of a cell is the whole number that its symbol stands for: with a zero symbol of
      // 3, symbol 4 starts at 1 and collects values that round to 1.
      cells.emplace_back(symbol - zeroSymbols[i]);
    }
    for (const auto& values : coefficients) {
      const int symbol = Nearest(values[i]) + zeroSymbols[i];
      if (symbol >= 0 && symbol < symbolCounts[i]) cells[symbol].Add(values[i]);
    }
    for (const Centroid& cell : cells) levels.push_back(cell.Mean());
  }
}

}  // namespace kavrel::xuno::training
