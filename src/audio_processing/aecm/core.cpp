/*
 * Regroups the far, noisy and clean input into blocks and turns each triple into one output block.
 * The far end is first aligned with the noisy signal, then its activity steers the echo path,
 * whose estimate sets the gains for the clean spectrum. All stages keep state between blocks, so
 * frames must arrive in order.
 */
#include "audio_processing/aecm/core.h"

#include <algorithm>

#include "audio_processing/utility/library.h"
#include "audio_processing/utility/slide_in.h"

namespace kavrel::aecm {
namespace {

// Allows delays from 0 to 99 blocks.
constexpr int kDelayHistoryBlocks = 100;

void ApplyGains(Spectrum& spectrum, const GainsQ14& gains) {
  // Adding half a unit rounds to nearest, halves upward: at a gain of one half, 3 becomes 2 and -3
  // becomes -1.
  for (size_t bin = 0; bin < kBins; ++bin) {
    spectrum.re[bin] = static_cast<int16_t>((spectrum.re[bin] * gains[bin] + kUnityQ14 / 2) >> 14);
    spectrum.im[bin] = static_cast<int16_t>((spectrum.im[bin] * gains[bin] + kUnityQ14 / 2) >> 14);
  }
}

}  // namespace

KavrelAecmCore::KavrelAecmCore(int sampleRateHz)
    : _delayEstimator(KavrelDelayEstimator::Create(kBins, kDelayHistoryBlocks).value()),
      _channel(DefaultEchoPath(sampleRateHz)),
      _wienerFilter(sampleRateHz == apm::kWidebandRateHz) {}

void KavrelAecmCore::ProcessFrame(const apm::Frame& farEnd, const int16_t* noisy,
                                  const int16_t* clean, int16_t* out) {
  _framer.Process({farEnd.data(), noisy, clean}, {out},
                  [this](const Framer::InputBlocks& in, Framer::OutputBlocks& result) {
                    result[0] = ProcessBlock(in);
                  });
}

Block KavrelAecmCore::ProcessBlock(const Framer::InputBlocks& in) {
  // Read before the count drops, so exactly the first 512 blocks count as starting.
  const bool starting = _startingBlocksLeft > 0;
  _startingBlocksLeft = std::max(_startingBlocksLeft - 1, 0);

  const auto& [farBlock, noisyBlock, cleanBlock] = in;
  apm::SlideIn(_farEnd, farBlock);
  apm::SlideIn(_noisy, noisyBlock);
  apm::SlideIn(_clean, cleanBlock);
  const Spectrum noisy = Analyse(_noisy);
  Spectrum output = _clean == _noisy ? noisy : Analyse(_clean);
  const Magnitudes farEnd = AlignFarEnd(Analyse(_farEnd).magnitudes, noisy.magnitudes);

  // AlignFarEnd has already used the previous block's activity, because this update needs the
  // aligned spectrum.
  _activity.Update(LogEnergyQ8(farEnd), starting);
  const EchoEstimate echo = _channel.Process(farEnd, noisy.magnitudes, _activity, starting);
  const int suppressionQ8 = _suppressionGain.Update(_activity.IsActive(), echo.mismatchQ8);
  const GainsQ14 gains = _wienerFilter.ComputeGains(echo, suppressionQ8, output.magnitudes);

  // Changes just the real and imaginary parts; the comfort noise still needs the old magnitudes.
  ApplyGains(output, gains);
  if (_comfortNoiseEnabled) {
    _comfortNoise.AddTo(output, gains);
  }
  return _synthesiser.Next(output);
}

Magnitudes KavrelAecmCore::AlignFarEnd(const Magnitudes& farEnd, const Magnitudes& nearEnd) {
  // It cannot fail: the sizes are fixed, and 16-bit samples have no Q-domain above 14.
  _delayEstimator.Process(farEnd.bins, nearEnd.bins, farEnd.q, _activity.IsActive());
  // Copied, because AlignedFarend returns a view into a ring that later blocks overwrite.
  Magnitudes aligned;
  std::ranges::copy(_delayEstimator.AlignedFarend(aligned.q), aligned.bins.begin());
  return aligned;
}

}  // namespace kavrel::aecm
