#include "audio_processing/aec/comfort_noise.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "signal_processing/signal_processing.h"

namespace kavrel::aec {
namespace {

constexpr int kSettlingBlocks = 50;  // Until the smoothed power has risen from zero.
constexpr int kNarrowbandFadeInBlocks = 500;
constexpr float kInitialMinimumPower = 1e6F;
constexpr float kMinimumRisePerBlock = 1.0002F;

struct Phasor {
  float cosine;
  float sine;
};

// A random phase is one of 32768 steps around the circle. Its phasor is the product of a coarse
// and a fine one, which is several times cheaper than a sine and a cosine.
constexpr size_t kPhaseSteps = 32768;
constexpr size_t kFineSteps = 128;

constexpr Phasor PhasorAt(size_t step) {
  const double turns = static_cast<double>(step) / kPhaseSteps;
  return {static_cast<float>(apm::CosineOfTurns(turns)), static_cast<float>(SineOfTurns(turns))};
}

constexpr auto kFinePhasors = apm::MakeTable<Phasor, kFineSteps>(PhasorAt);
constexpr auto kCoarsePhasors = apm::MakeTable<Phasor, kPhaseSteps / kFineSteps>(
    [](size_t i) { return PhasorAt(i * kFineSteps); });

float UpperHalfMean(const Bins& bins) {
  constexpr size_t kFirst = kBins / 2;
  return std::accumulate(bins.begin() + kFirst, bins.end(), 0.0F) / (kBins - kFirst);
}

}  // namespace

ComfortNoise::ComfortNoise(bool narrowband)
    : _fadeInBlocks(narrowband ? kNarrowbandFadeInBlocks : 2 * kNarrowbandFadeInBlocks) {
  _minimumPower.fill(kInitialMinimumPower);
}

void ComfortNoise::TrackNoise(const Spectrum& nearEnd) {
  for (size_t bin = 0; bin < kBins; ++bin) {
    _nearPower[bin] = 0.9F * _nearPower[bin] + 0.1F * nearEnd.Power(bin);
  }
  if (_blocks > kSettlingBlocks) {
    TrackMinimum();
  }
  if (_blocks < _fadeInBlocks) {
    ++_blocks;
    FadeIn();
  } else {
    _noisePower = _minimumPower;
  }
}

void ComfortNoise::TrackMinimum() {
  for (size_t bin = 0; bin < kBins; ++bin) {
    const float power = _nearPower[bin];
    const float minimum = _minimumPower[bin];
    const float lowered = power + 0.1F * (minimum - power);
    _minimumPower[bin] = (power < minimum ? lowered : minimum) * kMinimumRisePerBlock;
  }
}

// The minimum starts far too high, so at first the noise approaches it slowly from below.
void ComfortNoise::FadeIn() {
  for (size_t bin = 0; bin < kBins; ++bin) {
    const float minimum = _minimumPower[bin];
    float& noise = _noisePower[bin];
    noise = minimum > noise ? 0.999F * noise + 0.001F * minimum : minimum;
  }
}

// Four bins at a time: bins 1 to 64.
void ComfortNoise::DrawPhases() {
  std::array<int16_t, kBins - 1> steps{};
  KavrelSpl_RandomUniformVector(steps.data(), steps.size(), &_seed);
  for (size_t bin = 1; bin < kBins; bin += Float4::kLanes) {
    std::array<Phasor, Float4::kLanes> coarse;
    std::array<Phasor, Float4::kLanes> fine;
    for (size_t lane = 0; lane < Float4::kLanes; ++lane) {
      const auto step = static_cast<size_t>(steps[bin - 1 + lane]);
      coarse[lane] = kCoarsePhasors[step / kFineSteps];
      fine[lane] = kFinePhasors[step % kFineSteps];
    }
    const Float4 coarseCosine =
        Float4::Of(coarse[0].cosine, coarse[1].cosine, coarse[2].cosine, coarse[3].cosine);
    const Float4 coarseSine =
        Float4::Of(coarse[0].sine, coarse[1].sine, coarse[2].sine, coarse[3].sine);
    const Float4 fineCosine =
        Float4::Of(fine[0].cosine, fine[1].cosine, fine[2].cosine, fine[3].cosine);
    const Float4 fineSine = Float4::Of(fine[0].sine, fine[1].sine, fine[2].sine, fine[3].sine);
    (coarseCosine * fineCosine - coarseSine * fineSine).Store(&_phasors.re[bin]);
    (coarseSine * fineCosine + coarseCosine * fineSine).Store(&_phasors.im[bin]);
  }
  _phasors.im.back() = 0;
}

void ComfortNoise::AddTo(Spectrum& spectrum, const Bins& gains) {
  DrawPhases();
  for (size_t bin = 0; bin < kBins; ++bin) {
    _amplitude[bin] = std::sqrt(_noisePower[bin]);
    _share[bin] = std::sqrt(std::max(1 - gains[bin] * gains[bin], 0.0F));
  }
  for (size_t bin = 0; bin < kBins; ++bin) {
    const float level = _share[bin] * _amplitude[bin];
    spectrum.re[bin] += level * _phasors.re[bin];
    spectrum.im[bin] += level * _phasors.im[bin];
  }
}

Spectrum ComfortNoise::HighBand() const {
  const float level = UpperHalfMean(_share) * UpperHalfMean(_amplitude);
  Spectrum noise;
  for (size_t bin = 0; bin < kBins; ++bin) {
    noise.re[bin] = level * _phasors.re[bin];
    noise.im[bin] = -level * _phasors.im[bin];
  }
  return noise;
}

}  // namespace kavrel::aec
