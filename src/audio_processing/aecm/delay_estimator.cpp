/*
 * Estimates the echo delay in blocks and hands out the far-end spectrum of that age. Process
 * stores the far end, turns both spectra into 32-bit words and averages how much the near word
 * differs from the far word at each delay. The best match earns votes, and the fullest entry of
 * the histogram becomes the delay. Averages keep running while the far end is quiet, but votes and
 * delay stand still.
 */
#include "audio_processing/aecm/delay_estimator.h"

#include <algorithm>
#include <bit>

#include "signal_processing/signal_processing.h"

namespace kavrel::aecm {
namespace {

constexpr size_t kFirstBin = 12;
constexpr size_t kWordBits = 32;
constexpr int kMaxQ = 15;

constexpr int kMeanBlocks = 64;
constexpr int kMismatchBlocks = 512;
constexpr int kWarmUpBlocks = 25;

constexpr int kVoteWeight = 3;
constexpr int kVoteCeiling = 600;

// Updates the running means and returns which bins exceed theirs.
uint32_t ToWord(std::span<const uint16_t> spectrum, std::span<int32_t> means) {
  uint32_t word = 0;
  for (size_t bit = 0; bit < kWordBits; ++bit) {
    const int32_t value = spectrum[kFirstBin + bit];
    // The division truncates toward zero, so a mean less than 64 away from the value does not
    // move. The comparison below uses the updated mean.
    means[bit] += (value - means[bit]) / kMeanBlocks;
    word |= static_cast<uint32_t>(value > means[bit]) << bit;
  }
  return word;
}

}  // namespace

std::optional<KavrelDelayEstimator> KavrelDelayEstimator::Create(int spectrumSize,
                                                                 int historySize) {
  if (spectrumSize < static_cast<int>(kFirstBin + kWordBits) || historySize < 1) {
    return std::nullopt;
  }
  return KavrelDelayEstimator(static_cast<size_t>(spectrumSize), static_cast<size_t>(historySize));
}

KavrelDelayEstimator::KavrelDelayEstimator(size_t spectrumSize, size_t historySize)
    : _spectrumSize(spectrumSize),
      _historySize(historySize),
      _farSpectra(spectrumSize * historySize),
      _farQs(historySize),
      _newest(historySize - 1),
      _farMeans(kWordBits),
      _nearMeans(kWordBits),
      _farWords(historySize),
      _mismatchesQ9(historySize),
      _votes(historySize) {}

int KavrelDelayEstimator::Process(std::span<const uint16_t> farSpectrum,
                                  std::span<const uint16_t> nearSpectrum, int farQ,
                                  bool farActive) {
  if (farSpectrum.size() != _spectrumSize || nearSpectrum.size() != _spectrumSize || farQ > kMaxQ) {
    return -1;
  }
  StoreFarEnd(farSpectrum, farQ);
  const size_t candidate = BestMatch(ToWord(nearSpectrum, _nearMeans));
  // Voting starts with the 26th active block in a row; one quiet block starts the count again.
  if (!farActive) {
    _activeBlocks = 0;
  } else if (_activeBlocks < kWarmUpBlocks) {
    ++_activeBlocks;
  } else {
    Vote(candidate);
  }
  return static_cast<int>(_delay);
}

std::span<const uint16_t> KavrelDelayEstimator::AlignedFarend(int& farQ) const {
  // Adding the history size keeps the unsigned difference from wrapping: with 100 slots, newest 3
  // and delay 5, the slot is 98.
  const size_t slot = (_newest + _historySize - _delay) % _historySize;
  farQ = _farQs[slot];
  return std::span(_farSpectra).subspan(slot * _spectrumSize, _spectrumSize);
}

void KavrelDelayEstimator::StoreFarEnd(std::span<const uint16_t> spectrum, int q) {
  _newest = (_newest + 1) % _historySize;
  std::ranges::copy(spectrum, &_farSpectra[_newest * _spectrumSize]);
  _farQs[_newest] = q;
  // The words are moved along rather than kept in a ring, so that the index is the delay itself,
  // with the newest at 0.
  std::shift_right(_farWords.begin(), _farWords.end(), 1);
  _farWords.front() = ToWord(spectrum, _farMeans);
}

size_t KavrelDelayEstimator::BestMatch(uint32_t nearWord) {
  for (size_t delay = 0; delay < _historySize; ++delay) {
    // Nine fraction bits let a difference of a single bit, 512, still move an average from zero by
    // one unit.
    const int32_t mismatchQ9 = std::popcount(nearWord ^ _farWords[delay]) << 9;
    _mismatchesQ9[delay] += (mismatchQ9 - _mismatchesQ9[delay]) / kMismatchBlocks;
  }
  return static_cast<size_t>(
      KavrelSpl_IndexOfMinInt32(_mismatchesQ9.data(), static_cast<int>(_historySize)));
}

void KavrelDelayEstimator::Vote(size_t candidate) {
  // The winner gains 3 and everyone then loses 1. A new delay starting from 0 draws level with an
  // old one at 600 after 200 votes, both at 400. On a tie the shorter delay wins.
  if (_votes[candidate] < kVoteCeiling) {
    _votes[candidate] += kVoteWeight;
  }
  for (int16_t& votes : _votes) {
    votes = static_cast<int16_t>(std::max(votes - 1, 0));
  }
  _delay = static_cast<size_t>(std::ranges::max_element(_votes) - _votes.begin());
}

}  // namespace kavrel::aecm
