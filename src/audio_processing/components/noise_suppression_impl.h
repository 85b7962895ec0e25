// The noise suppression component, over the library in ns/.
#pragma once

#include <atomic>

#include "audio_processing/components/processing_component.h"
#include "audio_processing/ns/noise_suppressor.h"

namespace kavrel {

class NoiseSuppressionImpl final
    : public NoiseSuppression,
      public HandleComponent<NsInst, &KavrelNs_Create, &KavrelNs_Free> {
 public:
  using HandleComponent::HandleComponent;

  [[nodiscard]] int ProcessCaptureAudio(AudioBuffer& audio);
  [[nodiscard]] int GetVersion(char* version, int16_t length) const override {
    return KavrelNs_GetVersion(version, length);
  }

  [[nodiscard]] int Enable(bool enable) override { return EnableComponent(enable); }
  bool is_enabled() const override { return is_component_enabled(); }
  [[nodiscard]] int set_level(Level level) override;
  Level level() const override { return _level; }

 private:
  [[nodiscard]] int InitializeHandle(NsInst* instance) const override;
  [[nodiscard]] int ConfigureHandle(NsInst* instance) const override;

  std::atomic<Level> _level = kModerate;
};

}  // namespace kavrel
