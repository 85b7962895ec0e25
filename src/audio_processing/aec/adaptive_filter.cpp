#include "audio_processing/aec/adaptive_filter.h"
#include <algorithm>
#include <cmath>

namespace kavrel::aec {
namespace {

// Limits a partition's impulse response to one block, so that the convolution stays linear, and
// adds the result to the weights.
void ConstrainGradient(FftBatch& gradient, FftBatch& weights) {
  KavrelAec_AddFirstHalf128(gradient, weights);
}

}  // namespace

AdaptiveFilter::AdaptiveFilter(bool narrowband)
    : _stepSize(narrowband ? 0.6F : 0.5F), _errorLimit(narrowband ? 2e-6F : 1.5e-6F) {}

FloatBlock AdaptiveFilter::EstimateEcho(const Spectrum& farEnd) {
  RememberFarEnd(farEnd);
  FftBuffer estimate = FilterFarEnd();
  KavrelAec_RdftInverse128(estimate);
  FloatBlock echo;
  for (size_t i = 0; i < kBlockSize; ++i) {
    echo[i] = estimate[kBlockSize + i] * kInverseScale;
  }
  return echo;
}

void AdaptiveFilter::RememberFarEnd(const Spectrum& farEnd) {
  for (size_t bin = 0; bin < kBins; ++bin) {
    _farPower[bin] = 0.9F * _farPower[bin] + 0.1F * kPartitions * farEnd.Power(bin);
  }
  _newest = (_newest + kPartitions - 1) % kPartitions;
  const FftBuffer packed = Pack(farEnd);
  for (size_t index = 0; index < kFftSize; ++index) {
    _farHistory[index * kHistoryRow + _newest] = packed[index];
    _farHistory[index * kHistoryRow + _newest + kPartitions] = packed[index];
  }
}

FftBuffer AdaptiveFilter::FilterFarEnd() const {
  FftBuffer estimate;
  for (size_t index = 0; index < 2; ++index) {  // The two purely real bins.
    Float4 sum{};
    for (size_t group = 0; group < kGroups; ++group) {
      sum += FarEnd(group, index) * _weights[group][index];
    }
    estimate[index] = sum.Sum();
  }
  for (size_t re = 2, im = 3; re < kFftSize; re += 2, im += 2) {
    Float4 sumRe{};
    Float4 sumIm{};
    for (size_t group = 0; group < kGroups; ++group) {
      const FftBatch& weights = _weights[group];
      sumRe += FarEnd(group, re) * weights[re] - FarEnd(group, im) * weights[im];
      sumIm += FarEnd(group, re) * weights[im] + FarEnd(group, im) * weights[re];
    }
    estimate[re] = sumRe.Sum();
    estimate[im] = sumIm.Sum();
  }
  return estimate;
}

void AdaptiveFilter::Adapt(Spectrum error) {
  ScaleError(error);
  for (size_t group = 0; group < kGroups; ++group) {
    FftBatch gradient = Gradient(group, error);
    ConstrainGradient(gradient, _weights[group]);
  }
}

// Normalises by the far-end power. The limit keeps near-end speech from throwing the filter off.
void AdaptiveFilter::ScaleError(Spectrum& error) const {
  for (size_t bin = 0; bin < kBins; ++bin) {
    const float re = error.re[bin] / (_farPower[bin] + kTiny);
    const float im = error.im[bin] / (_farPower[bin] + kTiny);
    const float magnitude = std::sqrt(re * re + im * im);
    const float limited = _errorLimit / (magnitude + kTiny);
    const float scale = _stepSize * (magnitude > _errorLimit ? limited : 1.0F);
    error.re[bin] = re * scale;
    error.im[bin] = im * scale;
  }
}

// The conjugate of the far end times the error.
FftBatch AdaptiveFilter::Gradient(size_t group, const Spectrum& error) const {
  FftBatch gradient;
  gradient[0] = FarEnd(group, 0) * error.re.front();
  gradient[1] = FarEnd(group, 1) * error.re.back();
  for (size_t bin = 1; bin < kBins - 1; ++bin) {
    const Float4 farRe = FarEnd(group, 2 * bin);
    const Float4 farIm = FarEnd(group, 2 * bin + 1);
    gradient[2 * bin] = farRe * error.re[bin] + farIm * error.im[bin];
    gradient[2 * bin + 1] = farRe * error.im[bin] - farIm * error.re[bin];
  }
  return gradient;
}

size_t AdaptiveFilter::StrongestPartition() const {
  std::array<float, kPartitions> energies{};
  for (size_t group = 0; group < kGroups; ++group) {
    Float4 energy{};
    for (const Float4 weight : _weights[group]) {
      energy += weight * weight;
    }
    energy.Store(&energies[group * Float4::kLanes]);
  }
  return static_cast<size_t>(std::ranges::max_element(energies) - energies.begin());
}

}  // namespace kavrel::aec
