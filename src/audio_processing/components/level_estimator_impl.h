// The level estimator component, which has an interface but is not supported.
#pragma once

#include "audio_processing/components/processing_component.h"

namespace kavrel {

class LevelEstimatorImpl final : public LevelEstimator, public ProcessingComponent {
 public:
  using ProcessingComponent::ProcessingComponent;

  [[nodiscard]] int Initialize() override { return AudioProcessing::kNoError; }

  [[nodiscard]] int Enable(bool /*enable*/) override {
    return AudioProcessing::kUnsupportedComponentError;
  }
  bool is_enabled() const override { return false; }
  [[nodiscard]] int GetMetrics(Metrics* /*metrics*/, Metrics* /*reverseMetrics*/) override {
    return AudioProcessing::kUnsupportedComponentError;
  }
};

}  // namespace kavrel
