/*
 * Keeps running averages per bin of three powers and two cross spectra, and derives from them the
 * coherences and a verdict on the adaptive filter. Update folds one block into the averages and
 * ends with JudgeFilter, so the flags belong to the latest block. Normalise forms the coherences
 * on request and changes no state. The averaging is essential: for a single block the squared
 * magnitude of the cross spectrum equals the product of the two powers, so the quotient would say
 * nothing about how the signals are related.
 */
#include "audio_processing/aec/coherence.h"

#include <xmmintrin.h>

#include <algorithm>
#include <numeric>

namespace kavrel::aec {
namespace {

// Keeps an almost silent far end from looking coherent with anything.
constexpr float kFarPowerFloor = 15;

constexpr float kRecoveredPowerRatio = 1.05F;
constexpr float kLostPowerRatio = 19.95F;

}  // namespace

Coherence::Coherence(bool narrowband)
    : _keep(narrowband ? 0.9F : 0.93F), _take(narrowband ? 0.1F : 0.07F) {
  // The start values fade by the factor _keep with each update: at 0.93, about a tenth is left
  // after 32 blocks.
  _farPower.fill(1);
  _nearPower.fill(1);
}

// Four bins at a time in one pass for all five averages, the last bin alone.
void Coherence::Update(const Spectrum& farEnd, const Spectrum& nearEnd, const Spectrum& error) {
  const __m128 keep = _mm_set1_ps(_keep);
  const __m128 take = _mm_set1_ps(_take);
  const __m128 floor = _mm_set1_ps(kFarPowerFloor);
  const auto smooth = [&](float* average, __m128 value) {
    _mm_storeu_ps(average,
                  _mm_add_ps(_mm_mul_ps(keep, _mm_loadu_ps(average)), _mm_mul_ps(take, value)));
  };
  // The loop needs kBins - 1 to be a multiple of 4. The scalar lines after it repeat its formulas
  // for the last bin, so the two have to change together.
  constexpr size_t kLast = kBins - 1;
  for (size_t bin = 0; bin < kLast; bin += 4) {
    const __m128 nearRe = _mm_loadu_ps(&nearEnd.re[bin]);
    const __m128 nearIm = _mm_loadu_ps(&nearEnd.im[bin]);
    const __m128 errorRe = _mm_loadu_ps(&error.re[bin]);
    const __m128 errorIm = _mm_loadu_ps(&error.im[bin]);
    const __m128 farRe = _mm_loadu_ps(&farEnd.re[bin]);
    const __m128 farIm = _mm_loadu_ps(&farEnd.im[bin]);
    smooth(&_nearPower[bin], _mm_add_ps(_mm_mul_ps(nearRe, nearRe), _mm_mul_ps(nearIm, nearIm)));
    smooth(&_errorPower[bin],
           _mm_add_ps(_mm_mul_ps(errorRe, errorRe), _mm_mul_ps(errorIm, errorIm)));
    // As std::max(power, floor), which keeps the power unless it is below the floor.
    smooth(&_farPower[bin],
           _mm_max_ps(floor, _mm_add_ps(_mm_mul_ps(farRe, farRe), _mm_mul_ps(farIm, farIm))));
    smooth(&_nearError.re[bin],
           _mm_add_ps(_mm_mul_ps(nearRe, errorRe), _mm_mul_ps(nearIm, errorIm)));
    smooth(&_nearError.im[bin],
           _mm_sub_ps(_mm_mul_ps(nearRe, errorIm), _mm_mul_ps(nearIm, errorRe)));
    smooth(&_nearFar.re[bin], _mm_add_ps(_mm_mul_ps(nearRe, farRe), _mm_mul_ps(nearIm, farIm)));
    smooth(&_nearFar.im[bin], _mm_sub_ps(_mm_mul_ps(nearRe, farIm), _mm_mul_ps(nearIm, farRe)));
  }
  _nearPower[kLast] = _keep * _nearPower[kLast] + _take * nearEnd.Power(kLast);
  _errorPower[kLast] = _keep * _errorPower[kLast] + _take * error.Power(kLast);
  _farPower[kLast] =
      _keep * _farPower[kLast] + _take * std::max(farEnd.Power(kLast), kFarPowerFloor);
  SmoothCross(_nearError, nearEnd, error, kLast);
  SmoothCross(_nearFar, nearEnd, farEnd, kLast);
  JudgeFilter();
}

// Averages conj(a) * b. Contributions whose phase difference wanders from block to block cancel
// out, while a steady phase difference adds up.
void Coherence::SmoothCross(Spectrum& cross, const Spectrum& a, const Spectrum& b,
                            size_t bin) const {
  const float re = a.re[bin] * b.re[bin] + a.im[bin] * b.im[bin];
  const float im = a.re[bin] * b.im[bin] - a.im[bin] * b.re[bin];
  cross.re[bin] = _keep * cross.re[bin] + _take * re;
  cross.im[bin] = _keep * cross.im[bin] + _take * im;
}

void Coherence::JudgeFilter() {
  const float nearSum = std::accumulate(_nearPower.begin(), _nearPower.end(), 0.0F);
  const float errorSum = std::accumulate(_errorPower.begin(), _errorPower.end(), 0.0F);
  // Hysteresis: with a near sum of 100, the flag is set above 100 and cleared only below about
  // 95.2. In between it keeps its value, so it does not flicker.
  if (errorSum > nearSum) {
    _diverges = true;
  } else if (errorSum * kRecoveredPowerRatio < nearSum) {
    _diverges = false;
  }
  _lost = errorSum > kLostPowerRatio * nearSum;
}

// The level of either signal cancels out: an error that is steadily half the near end of power P
// gives 0.25 P² / (P * 0.25 P), hence about 1. kTiny avoids a division by zero.
Bins Coherence::Normalise(const Spectrum& cross, const Bins& powerA, const Bins& powerB) {
  Bins coherence;
  for (size_t bin = 0; bin < kBins; ++bin) {
    // Rounding lifts the quotient above 1 when one signal is an exact multiple of the other.
    coherence[bin] = std::min(cross.Power(bin) / (powerA[bin] * powerB[bin] + kTiny), 1.0F);
  }
  return coherence;
}

}  // namespace kavrel::aec
