// The voice detection component, over the detector in signal_processing/.
#pragma once

#include <array>
#include <atomic>

#include "audio_processing/components/processing_component.h"
#include "signal_processing/vad.h"

namespace kavrel {

class VoiceDetectionImpl final
    : public VoiceDetection,
      public HandleComponent<VadInst, &KavrelVad_Create, &KavrelVad_Free> {
 public:
  using HandleComponent::HandleComponent;

  [[nodiscard]] int ProcessCaptureAudio(AudioBuffer& audio);
  [[nodiscard]] int GetVersion(char* version, int16_t length) const override {
    return KavrelVad_Version(version, length);
  }

  [[nodiscard]] int Enable(bool enable) override { return EnableComponent(enable); }
  bool is_enabled() const override { return is_component_enabled(); }
  bool stream_has_voice() const override { return _hasVoice; }
  [[nodiscard]] int set_stream_has_voice(bool hasVoice) override;
  [[nodiscard]] int set_likelihood(Likelihood likelihood) override;
  Likelihood likelihood() const override { return _likelihood; }
  [[nodiscard]] int set_frame_size_ms(int size) override;
  int frame_size_ms() const override { return _frameSizeMs; }

 private:
  static constexpr int kMaxFrameSizeMs = 30;

  [[nodiscard]] int InitializeHandle(VadInst* instance) const override {
    return KavrelVad_Init(instance);
  }
  [[nodiscard]] int ConfigureHandle(VadInst* instance) const override;
  int num_handles_required() const override { return 1; }
  void ResetStream() override;

  std::atomic<Likelihood> _likelihood = kLowLikelihood;
  std::atomic<int> _frameSizeMs = 10;

  std::atomic<bool> _hasVoice = false;
  std::atomic<bool> _externalDecision = false;
  /// Capture frames are collected here until there are enough for a decision.
  std::array<int16_t, kMaxFrameSizeMs * apm::kWidebandRateHz / 1000> _collected{};
  int _collectedSamples = 0;
};

}  // namespace kavrel
