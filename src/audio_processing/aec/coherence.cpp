#include "audio_processing/aec/coherence.h"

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
  _farPower.fill(1);
  _nearPower.fill(1);
}

void Coherence::Update(const Spectrum& farEnd, const Spectrum& nearEnd, const Spectrum& error) {
  for (size_t bin = 0; bin < kBins; ++bin) {
    _nearPower[bin] = _keep * _nearPower[bin] + _take * nearEnd.Power(bin);
    _errorPower[bin] = _keep * _errorPower[bin] + _take * error.Power(bin);
    _farPower[bin] = _keep * _farPower[bin] + _take * std::max(farEnd.Power(bin), kFarPowerFloor);
  }
  SmoothCross(_nearError, nearEnd, error);
  SmoothCross(_nearFar, nearEnd, farEnd);
  JudgeFilter();
}

void Coherence::SmoothCross(Spectrum& cross, const Spectrum& a, const Spectrum& b) const {
  const float keep = _keep;
  const float take = _take;
  for (size_t bin = 0; bin < kBins; ++bin) {
    const float re = a.re[bin] * b.re[bin] + a.im[bin] * b.im[bin];
    const float im = a.re[bin] * b.im[bin] - a.im[bin] * b.re[bin];
    cross.re[bin] = keep * cross.re[bin] + take * re;
    cross.im[bin] = keep * cross.im[bin] + take * im;
  }
}

void Coherence::JudgeFilter() {
  const float nearSum = std::accumulate(_nearPower.begin(), _nearPower.end(), 0.0F);
  const float errorSum = std::accumulate(_errorPower.begin(), _errorPower.end(), 0.0F);
  if (errorSum > nearSum) {
    _diverges = true;
  } else if (errorSum * kRecoveredPowerRatio < nearSum) {
    _diverges = false;
  }
  _lost = errorSum > kLostPowerRatio * nearSum;
}

Bins Coherence::Normalise(const Spectrum& cross, const Bins& powerA, const Bins& powerB) {
  Bins coherence;
  for (size_t bin = 0; bin < kBins; ++bin) {
    // Rounding lifts the quotient above 1 when one signal is an exact multiple of the other.
    coherence[bin] = std::min(cross.Power(bin) / (powerA[bin] * powerB[bin] + kTiny), 1.0F);
  }
  return coherence;
}

}  // namespace kavrel::aec
