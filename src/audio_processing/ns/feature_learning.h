// The three features by which the noise suppressor recognises speech, and how it learns where their
// thresholds lie.
#pragma once

#include <array>
#include <cstddef>

namespace kavrel::ns {

/// One value for each feature.
struct Features {
  float likelihood;  ///< The mean log likelihood ratio of speech: high for speech.
  float flatness;    ///< Of the spectrum: low for speech.
  float difference;  ///< From the spectrum in pauses: high for speech.
};

struct DecisionRule {
  Features thresholds{0.5F, 0.5F, 0.5F};
  Features weights{1, 0, 0};
};

inline constexpr int kLearningFrames = 500;

class Histogram {
 public:
  struct Peak {
    float position = 0;
    int count = 0;
  };

  explicit Histogram(float binSize) : _binSize(binSize) {}

  /// Values out of range are ignored.
  void Add(float value);

  /// The fullest bin, merged with the second fullest if that is near it and more than half as full.
  Peak MainPeak() const;

  const std::array<int, 1000>& Counts() const { return _counts; }
  float Centre(size_t bin) const { return (static_cast<float>(bin) + 0.5F) * _binSize; }

 private:
  float _binSize;
  std::array<int, 1000> _counts{};
};

/// The features of kLearningFrames frames.
struct FeatureHistograms {
  void Add(const Features& features);

  Histogram likelihood{0.1F};
  Histogram flatness{0.05F};
  Histogram difference{0.1F};
};

/// Sets each threshold beside the value that noise gives, and drops the features that show none.
void KavrelNs_LearnThresholds(const FeatureHistograms& histograms, DecisionRule& rule);

}  // namespace kavrel::ns
