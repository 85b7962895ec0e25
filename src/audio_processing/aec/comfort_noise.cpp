/*
 * Estimates the background noise per bin and synthesises a random-phase replacement for what the
 * suppressor's gains remove. TrackNoise smooths the near end's power, follows its minimum and
 * fades the noise estimate in. AddTo then draws the phases and leaves them, with the amplitudes
 * and the removed shares, in members that HighBand reads. HighBand therefore has to come after
 * AddTo for the same block, or it reuses the values of an earlier one.
 */
#include "audio_processing/aec/comfort_noise.h"

#include <xmmintrin.h>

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
// Gather loads each phasor as one pair of floats, the cosine in front, so there must be no
// padding.
static_assert(sizeof(Phasor) == 2 * sizeof(float));

// A random phase is one of 32768 steps around the circle. Its phasor is the product of a coarse
// and a fine one, which is several times cheaper than a sine and a cosine.
constexpr size_t kPhaseSteps = 32768;
// Step 1000, for example, splits into coarse entry 7 and fine entry 104, as 7 * 128 + 104 = 1000.
// This takes 256 + 128 table entries instead of 32768.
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

// The cosines and the sines of four phasors.
struct Phasors {
  __m128 cosines;
  __m128 sines;
};

// Turns four cosine-sine pairs into a vector of cosines and one of sines, with a in the lowest
// lane and d in the highest.
Phasors Gather(const Phasor& a, const Phasor& b, const Phasor& c, const Phasor& d) {
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): the loads take pairs of floats.
  const __m128 ab = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&a)),
                                 reinterpret_cast<const __m64*>(&b));
  const __m128 cd = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&c)),
                                 reinterpret_cast<const __m64*>(&d));
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  return {_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0)),
          _mm_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 1, 3, 1))};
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
  // A minimum taken while the average still climbs from zero would be far too low, and could
  // recover only by kMinimumRisePerBlock at a time.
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

// Falls fast and rises slowly, so that speech hardly lifts the estimate. With a minimum of 1000, a
// power of 500 brings it to about 550 in one block, whereas under a louder signal it needs some
// 3466 blocks to double.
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
    // While the minimum is still 1e6, the first block brings the noise from 0 to 1000. Once the
    // minimum is lower than the noise, the noise drops to it at once.
    noise = minimum > noise ? 0.999F * noise + 0.001F * minimum : minimum;
  }
}

// Four bins at a time: bins 1 to 64.
void ComfortNoise::DrawPhases() {
  std::array<int16_t, kBins - 1> steps{};
  KavrelSpl_RandomUniformVector(steps.data(), steps.size(), &_seed);
  for (size_t bin = 1; bin < kBins; bin += 4) {
    // The steps have to be non-negative, since a negative one would become a huge table index.
    // steps[0] belongs to bin 1; bin 0 gets no random phase.
    const auto step = [&](size_t lane) { return static_cast<size_t>(steps[bin - 1 + lane]); };
    const Phasors coarse =
        Gather(kCoarsePhasors[step(0) / kFineSteps], kCoarsePhasors[step(1) / kFineSteps],
               kCoarsePhasors[step(2) / kFineSteps], kCoarsePhasors[step(3) / kFineSteps]);
    const Phasors fine =
        Gather(kFinePhasors[step(0) % kFineSteps], kFinePhasors[step(1) % kFineSteps],
               kFinePhasors[step(2) % kFineSteps], kFinePhasors[step(3) % kFineSteps]);
    // The addition theorems: cos(c + f) = cos c cos f - sin c sin f, and below, sin(c + f) = sin c
    // cos f + cos c sin f.
    _mm_storeu_ps(&_phasors.re[bin], _mm_sub_ps(_mm_mul_ps(coarse.cosines, fine.cosines),
                                                _mm_mul_ps(coarse.sines, fine.sines)));
    _mm_storeu_ps(&_phasors.im[bin], _mm_add_ps(_mm_mul_ps(coarse.sines, fine.cosines),
                                                _mm_mul_ps(coarse.cosines, fine.sines)));
  }
  // The bin at half the sampling rate is real in the spectrum of a real signal.
  _phasors.im.back() = 0;
}

void ComfortNoise::AddTo(Spectrum& spectrum, const Bins& gains) {
  DrawPhases();
  for (size_t bin = 0; bin < kBins; ++bin) {
    _amplitude[bin] = std::sqrt(_noisePower[bin]);
    // Powers add up, so a gain of 0.6 leaves 0.36 of the noise power, and a share of 0.8 restores
    // the other 0.64. The maximum keeps a gain above 1 from yielding the root of a negative
    // number.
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
    // The minus sign mirrors each phase but leaves the magnitude, and so the noise level, as it
    // is.
    noise.im[bin] = -level * _phasors.im[bin];
  }
  return noise;
}

}  // namespace kavrel::aec
