#include "audio_processing/ns/feature_learning.h"

#include <algorithm>
#include <cmath>

namespace kavrel::ns {
namespace {

constexpr float kNoiseLikelihoodRange = 1;
constexpr float kMinFluctuation = 0.05F;  // With less, the whole period was noise.
constexpr float kMinNoiseFlatness = 0.6F;
constexpr int kMinPeakCount = kLearningFrames * 3 / 10;

constexpr float kAboveNoise = 1.2F;
constexpr float kBelowNoise = 0.9F;

struct LikelihoodSummary {
  float noiseMean;
  float fluctuation;
};

LikelihoodSummary Summarise(const Histogram& histogram) {
  float noiseSum = 0;
  int noiseCount = 0;
  float sum = 0;
  float squareSum = 0;
  for (size_t bin = 0; bin < histogram.Counts().size(); ++bin) {
    const float centre = histogram.Centre(bin);
    const float share = static_cast<float>(histogram.Counts()[bin]) * centre;
    if (centre <= kNoiseLikelihoodRange) {
      noiseSum += share;
      noiseCount += histogram.Counts()[bin];
    }
    sum += share;
    squareSum += share * centre;
  }
  const float noiseMean = noiseSum / static_cast<float>(std::max(noiseCount, 1));
  return {noiseMean, squareSum / kLearningFrames - sum / kLearningFrames * noiseMean};
}

}  // namespace

void Histogram::Add(float value) {
  // The quotient is what is tested, because it can round up to the bin past the last.
  const float position = value / _binSize;
  if (position >= 0 && position < static_cast<float>(_counts.size())) {
    ++_counts[static_cast<size_t>(position)];
  }
}

Histogram::Peak Histogram::MainPeak() const {
  Peak first;
  Peak second;
  for (size_t bin = 0; bin < _counts.size(); ++bin) {
    const Peak candidate{Centre(bin), _counts[bin]};
    if (candidate.count > first.count) {
      second = first;
      first = candidate;
    } else if (candidate.count > second.count) {
      second = candidate;
    }
  }
  if (std::abs(second.position - first.position) < 2 * _binSize && 2 * second.count > first.count) {
    return {(first.position + second.position) / 2, first.count + second.count};
  }
  return first;
}

void FeatureHistograms::Add(const Features& features) {
  likelihood.Add(features.likelihood);
  flatness.Add(features.flatness);
  difference.Add(features.difference);
}

void KavrelNs_LearnThresholds(const FeatureHistograms& histograms, DecisionRule& rule) {
  const LikelihoodSummary likelihood = Summarise(histograms.likelihood);
  const bool onlyNoise = likelihood.fluctuation < kMinFluctuation;
  rule.thresholds.likelihood =
      onlyNoise ? 1.0F : std::clamp(kAboveNoise * likelihood.noiseMean, 0.2F, 1.0F);

  const Histogram::Peak flatness = histograms.flatness.MainPeak();
  const bool useFlatness =
      flatness.count >= kMinPeakCount && flatness.position >= kMinNoiseFlatness;
  if (useFlatness) {
    rule.thresholds.flatness = std::clamp(kBelowNoise * flatness.position, 0.1F, 0.95F);
  }

  const Histogram::Peak difference = histograms.difference.MainPeak();
  const bool useDifference = difference.count >= kMinPeakCount && !onlyNoise;
  rule.thresholds.difference = std::clamp(kAboveNoise * difference.position, 0.16F, 1.0F);

  const float weight = 1.0F / static_cast<float>(1 + int{useFlatness} + int{useDifference});
  rule.weights = {weight, useFlatness ? weight : 0, useDifference ? weight : 0};
}

}  // namespace kavrel::ns
