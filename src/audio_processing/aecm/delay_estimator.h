// Finds by how many blocks the echo lags the far end, by comparing one-bit spectra.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavrel::aecm {

/// A spectrum is reduced to 32 bits, each telling whether a bin is above its own running mean. The
/// far-end word that has differed least from the near-end words votes for its delay in a histogram.
class KavrelDelayEstimator {
 public:
  /// None unless there are at least 44 bins and 1 block of history.
  [[nodiscard]] static std::optional<KavrelDelayEstimator> Create(int spectrumSize,
                                                                  int historySize);

  /// Takes one block's magnitudes and returns the delay, which only moves while the far end is
  /// active. -1 for spectra of the wrong size or a farQ above 15.
  int Process(std::span<const uint16_t> farSpectrum, std::span<const uint16_t> nearSpectrum,
              int farQ, bool farActive);

  /// The far-end spectrum that lies the current delay behind the newest, and its Q-domain.
  std::span<const uint16_t> AlignedFarend(int& farQ) const;

 private:
  KavrelDelayEstimator(size_t spectrumSize, size_t historySize);

  void StoreFarEnd(std::span<const uint16_t> spectrum, int q);
  size_t BestMatch(uint32_t nearWord);
  void Vote(size_t candidate);

  size_t _spectrumSize;
  size_t _historySize;

  std::vector<uint16_t> _farSpectra;  ///< A ring, as is _farQs.
  std::vector<int> _farQs;
  size_t _newest;

  std::vector<int32_t> _farMeans;
  std::vector<int32_t> _nearMeans;

  /// Indexed by delay.
  std::vector<uint32_t> _farWords;
  std::vector<int32_t> _mismatchesQ9;
  std::vector<int16_t> _votes;

  int _activeBlocks = 0;
  size_t _delay = 0;
};

}  // namespace kavrel::aecm
