#include "audio_processing/aec/adaptive_filter.h"
#include <algorithm>
#include <cmath>

#include "audio_processing/aec/lanes.h"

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
  // The spectrum goes in packed, as the transform lays it out.
  const auto remember = [this](size_t index, float value) {
    _farHistory[index * kHistoryRow + _newest] = value;
    _farHistory[index * kHistoryRow + _newest + kPartitions] = value;
  };
  remember(0, farEnd.re.front());
  remember(1, farEnd.re.back());
  for (size_t bin = 1; bin < kBins - 1; ++bin) {
    remember(2 * bin, farEnd.re[bin]);
    remember(2 * bin + 1, farEnd.im[bin]);
  }
}

// Four indices at a time, so that their sums over the lanes take one transpose and three additions.
// The sums start from the first group's products rather than from zero: that changes at most the
// sign of a zero in the estimate, and so no sample of the error that it is subtracted from.
FftBuffer AdaptiveFilter::FilterFarEnd() const {
  const auto real = [this](size_t index) {
    Float4 sum = FarEnd(0, index) * _weights[0][index];
    for (size_t group = 1; group < kGroups; ++group) {
      sum += FarEnd(group, index) * _weights[group][index];
    }
    return sum;
  };
  const auto complex = [this](size_t re, Float4& sumRe, Float4& sumIm) {
    const size_t im = re + 1;
    sumRe = FarEnd(0, re) * _weights[0][re] - FarEnd(0, im) * _weights[0][im];
    sumIm = FarEnd(0, re) * _weights[0][im] + FarEnd(0, im) * _weights[0][re];
    for (size_t group = 1; group < kGroups; ++group) {
      const FftBatch& weights = _weights[group];
      sumRe += FarEnd(group, re) * weights[re] - FarEnd(group, im) * weights[im];
      sumIm += FarEnd(group, re) * weights[im] + FarEnd(group, im) * weights[re];
    }
  };
  FftBuffer estimate;
  Float4 re;
  Float4 im;
  complex(2, re, im);
  SumOfEach(real(0), real(1), re, im).Store(&estimate[0]);  // The two purely real bins first.
  for (size_t index = 4; index < kFftSize; index += 4) {
    Float4 nextRe;
    Float4 nextIm;
    complex(index, re, im);
    complex(index + 2, nextRe, nextIm);
    SumOfEach(re, im, nextRe, nextIm).Store(&estimate[index]);
  }
  return estimate;
}

void AdaptiveFilter::Adapt(const Spectrum& error) {
  std::array<FftBatch, kGroups> gradients;
  Gradient(ScaleError(error), gradients);
  for (size_t group = 0; group < kGroups; ++group) {
    ConstrainGradient(gradients[group], _weights[group]);
  }
}

// Normalises by the far-end power. The limit keeps near-end speech from throwing the filter off.
Spectrum AdaptiveFilter::ScaleError(const Spectrum& error) const {
  Spectrum scaled;
  for (size_t bin = 0; bin < kBins; ++bin) {
    const float re = error.re[bin] / (_farPower[bin] + kTiny);
    const float im = error.im[bin] / (_farPower[bin] + kTiny);
    const float magnitude = std::sqrt(re * re + im * im);
    const float limited = _errorLimit / (magnitude + kTiny);
    const float scale = _stepSize * (magnitude > _errorLimit ? limited : 1.0F);
    scaled.re[bin] = re * scale;
    scaled.im[bin] = im * scale;
  }
  return scaled;
}

// The conjugate of the far end times the error, for all partitions in one pass over the error.
void AdaptiveFilter::Gradient(const Spectrum& error,
                              std::array<FftBatch, kGroups>& gradients) const {
  for (size_t group = 0; group < kGroups; ++group) {
    gradients[group][0] = FarEnd(group, 0) * error.re.front();
    gradients[group][1] = FarEnd(group, 1) * error.re.back();
  }
  for (size_t bin = 1; bin < kBins - 1; ++bin) {
    const Float4 errorRe = Float4::Of(error.re[bin], error.re[bin], error.re[bin], error.re[bin]);
    const Float4 errorIm = Float4::Of(error.im[bin], error.im[bin], error.im[bin], error.im[bin]);
    for (size_t group = 0; group < kGroups; ++group) {
      const Float4 farRe = FarEnd(group, 2 * bin);
      const Float4 farIm = FarEnd(group, 2 * bin + 1);
      gradients[group][2 * bin] = farRe * errorRe + farIm * errorIm;
      gradients[group][2 * bin + 1] = farRe * errorIm - farIm * errorRe;
    }
  }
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
