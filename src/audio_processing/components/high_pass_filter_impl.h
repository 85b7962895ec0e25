// The high-pass filter component: one fixed-point biquad for each channel's low band.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "audio_processing/components/processing_component.h"

namespace kavrel {

class HighPassFilterImpl final : public HighPassFilter, public ProcessingComponent {
 public:
  using ProcessingComponent::ProcessingComponent;

  [[nodiscard]] int Initialize() override;
  void ProcessCaptureAudio(AudioBuffer& audio);

  [[nodiscard]] int Enable(bool enable) override;
  bool is_enabled() const override { return _enabled; }

 private:
  /// A past output in two parts, so that its products fit 32 bits. The high part is half the output
  /// and exceeds 16 bits when clipped input makes the filter overshoot.
  struct Output {
    int32_t high = 0;
    int32_t lowQ15 = 0;
  };

  /// The newer of each pair comes first.
  struct FilterState {
    std::array<int32_t, 2> x{};
    std::array<Output, 2> y{};
  };

  void Filter(FilterState& state, std::span<int16_t> samples) const;

  std::atomic<bool> _enabled = false;
  std::array<FilterState, kMaxProcessingChannels> _states{};
};

}  // namespace kavrel
