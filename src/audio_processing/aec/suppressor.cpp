/*
 * Chooses a gain per bin from two coherences, then deepens it by an exponent that adapts to the
 * lowest gains seen. Suppressor::ComputeGains runs once per block, and its order matters:
 * SelectGains classifies the block and may reset the overdrive target, TrackOverdrive then updates
 * and smooths the overdrive, and ApplyOverdrive uses the smoothed value. The lowest independence,
 * the talk state and the overdrive persist between blocks. Both coherences must lie in 0..1, since
 * a negative gain has no real fractional power.
 */
#include "audio_processing/aec/suppressor.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kavrel::aec {
namespace {

constexpr size_t kNarrowbandSpeechFirstBin = 4;
constexpr size_t kNarrowbandSpeechBins = 24;

constexpr float kEchoIndependence = 0.75F;  // Below this, the near end holds echo.
constexpr float kEchoGain = 0.6F;           // Below this, a gain is taken to suppress echo.

// How fast the two minima are forgotten, per 8 ms.
constexpr float kGainMinimumRise = 0.0008F;
constexpr float kIndependenceMinimumRise = 0.0006F;

constexpr int kOverdriveSettleBlocks = 2;

constexpr double RoundToFourDecimals(double value) {
  return (static_cast<int>(2e4 * value + 1) >> 1) * 1e-4;
}

// How far a bin's gain is pulled down toward the full-band gain.
constexpr auto kPullWeights = apm::MakeTable<float, kBins>([](size_t bin) {
  const double position = (static_cast<double>(bin) - 1) / (kBins - 2);
  return bin == 0 ? 0.0 : RoundToFourDecimals(0.1 + 0.3 * apm::SquareRoot(position));
});

// High frequencies are driven up to twice as hard.
constexpr auto kOverdriveCurve = apm::MakeTable<float, kBins>([](size_t bin) {
  return RoundToFourDecimals(1 + apm::SquareRoot(static_cast<double>(bin) / (kBins - 1)));
});

float Mean(std::span<const float> values) {
  return std::accumulate(values.begin(), values.end(), 0.0F) / static_cast<float>(values.size());
}

}  // namespace

Bins Suppressor::ComputeGains(const Bins& nearWithError, const Bins& farWithNear) {
  const Gains gains = SelectGains(nearWithError, farWithNear);
  TrackOverdrive(gains.fullBandLow);
  // Raised only after SelectGains has read it. At 8000 Hz a value of 0.7 needs about 0.3 / 0.0006
  // = 500 blocks, or 4 s, to return to 1, where the echo counts as forgotten. At 16000 Hz a block
  // lasts half as long, so the rise is halved.
  _lowestIndependence = std::min(
      _lowestIndependence + kIndependenceMinimumRise / static_cast<float>(_rateMultiple), 1.0F);
  return ApplyOverdrive(gains);
}

std::span<const float> Suppressor::SpeechBand(const Bins& bins) const {
  return std::span(bins).subspan(kNarrowbandSpeechFirstBin / _rateMultiple,
                                 kNarrowbandSpeechBins / _rateMultiple);
}

void Suppressor::ClassifyTalk(float nearWithError, float farIndependence) {
  if (farIndependence < kEchoIndependence) {
    _lowestIndependence = std::min(_lowestIndependence, farIndependence);
  }
  // The gap between the two pairs of limits keeps the state from flickering: 0.96 with 0.85
  // changes nothing.
  if (nearWithError > 0.98F && farIndependence > 0.9F) {
    _nearEndOnly = true;
  } else if (nearWithError < 0.95F || farIndependence < 0.8F) {
    _nearEndOnly = false;
  }
}

Suppressor::Gains Suppressor::SelectGains(const Bins& nearWithError, const Bins& farWithNear) {
  const float meanNearWithError = Mean(SpeechBand(nearWithError));
  const float meanIndependence = 1 - Mean(SpeechBand(farWithNear));
  ClassifyTalk(meanNearWithError, meanIndependence);

  const bool echoRemembered = _lowestIndependence < 1;
  if (!echoRemembered) {
    _overdrive.target = _level.minOverdrive;
  }
  _hasEcho = echoRemembered && !_nearEndOnly;
  // With the near end alone, its coherence with the error serves as the gain, even while an echo
  // is still remembered.
  if (_nearEndOnly) return {nearWithError, meanNearWithError, meanNearWithError};
  Bins independence;
  std::ranges::transform(farWithNear, independence.begin(), [](float value) { return 1 - value; });
  return _hasEcho ? EchoGains(nearWithError, independence)
                  : Gains{independence, meanIndependence, meanIndependence};
}

// The stricter of the two measures, with its upper quartile and median over the speech band.
Suppressor::Gains Suppressor::EchoGains(const Bins& nearWithError,
                                        const Bins& farIndependence) const {
  Bins perBin;
  for (size_t bin = 0; bin < kBins; ++bin) {
    perBin[bin] = std::min(nearWithError[bin], farIndependence[bin]);
  }
  const std::span<const float> band = SpeechBand(perBin);
  // At 16000 Hz only 12 of the 24 places are filled, so the sort must stop where the copy ended.
  // The indices picked are 17 and 11 at 8000 Hz, 8 and 5 at 16000 Hz.
  std::array<float, kNarrowbandSpeechBins> sorted{};
  std::sort(sorted.begin(), std::ranges::copy(band, sorted.begin()).out);
  const size_t last = band.size() - 1;
  return {perBin, sorted[3 * last / 4], sorted[last / 2]};
}

void Suppressor::TrackOverdrive(float lowGain) {
  Overdrive& drive = _overdrive;
  if (lowGain < kEchoGain && lowGain < drive.recentMinimum) {
    drive.recentMinimum = lowGain;
    drive.minimum = lowGain;
    // This call already uses up one of the two blocks, so the target changes at the next one,
    // unless a still lower gain restarts the wait.
    drive.blocksUntilUpdate = kOverdriveSettleBlocks;
  }
  drive.recentMinimum =
      std::min(drive.recentMinimum + kGainMinimumRise / static_cast<float>(_rateMultiple), 1.0F);

  if (drive.blocksUntilUpdate > 0 && --drive.blocksUntilUpdate == 0) {
    // With a target of -11.5, a lowest gain of 0.1 needs a power of about -11.5 / -2.3 = 5. One of
    // 0.001 needs only 1.7, which the minimum of 2 at that level overrides.
    const float needed = _level.targetLogGain / (std::log(drive.minimum + kTiny) + kTiny);
    drive.target = std::max(needed, _level.minOverdrive);
  }
  // The overdrive closes 10 % of the gap per block when rising but 1 % when falling, so
  // suppression sets in fast and eases off slowly.
  drive.smoothed = drive.target < drive.smoothed ? 0.99F * drive.smoothed + 0.01F * drive.target
                                                 : 0.9F * drive.smoothed + 0.1F * drive.target;
}

Bins Suppressor::ApplyOverdrive(const Gains& gains) const {
  Bins result;
  for (size_t bin = 0; bin < kBins; ++bin) {
    const float gain = gains.perBin[bin];
    // In the last bin, a gain of 0.9 against a full-band gain of 0.4 becomes 0.4 * 0.4 + 0.6 * 0.9
    // = 0.7. An overdrive of 2, doubled there by the curve, then makes it 0.7^4 = 0.24.
    const float pulled = kPullWeights[bin] * gains.fullBand + (1 - kPullWeights[bin]) * gain;
    result[bin] = gain > gains.fullBand ? pulled : gain;
  }
  Bins exponents;
  for (size_t bin = 0; bin < kBins; ++bin) {
    exponents[bin] = _overdrive.smoothed * kOverdriveCurve[bin];
  }
  for (size_t bin = 0; bin < kBins; ++bin) {
    result[bin] = std::pow(result[bin], exponents[bin]);
  }
  return result;
}

}  // namespace kavrel::aec
