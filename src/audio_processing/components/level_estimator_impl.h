// The level estimator component, which has an interface but is not supported.
#pragma once

#include "audio_processing/components/processing_component.h"

namespace kavrel {

class LevelEstimatorImpl final : public LevelEstimator, public ProcessingComponent {
 public:
  using ProcessingComponent::ProcessingComponent;

  int Initialize() override { return AudioProcessing::kNoError; }

  int Enable(bool /*enable*/) override { return AudioProcessing::kUnsupportedComponentError; }
  bool is_enabled() const override { return false; }
  int GetMetrics(Metrics* /*metrics*/, Metrics* /*reverseMetrics*/) override {
    return AudioProcessing::kUnsupportedComponentError;
  }
};

}  // namespace kavrel
