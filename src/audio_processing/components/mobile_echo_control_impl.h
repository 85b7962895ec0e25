// The mobile echo control component, over the library in aecm/.
#pragma once

#include <array>
#include <atomic>
#include <optional>

#include "audio_processing/aecm/mobile_echo_control.h"
#include "audio_processing/components/processing_component.h"

namespace kavrel {

class MobileEchoControlImpl final
    : public MobileEchoControl,
      public EchoComponent<AecmInst, &KavrelAecm_Create, &KavrelAecm_Free,
                           &KavrelAecm_BufferFarend> {
 public:
  using EchoComponent::EchoComponent;

  [[nodiscard]] int Initialize() override;
  [[nodiscard]] int ProcessCaptureAudio(AudioBuffer& audio);
  [[nodiscard]] int GetVersion(char* version, int16_t length) const override {
    return KavrelAecm_GetVersion(version, length);
  }

  [[nodiscard]] int Enable(bool enable) override;
  bool is_enabled() const override { return is_component_enabled(); }
  [[nodiscard]] int set_routing_mode(RoutingMode mode) override;
  RoutingMode routing_mode() const override { return _routingMode; }
  [[nodiscard]] int enable_comfort_noise(bool enable) override {
    return Reconfigure(_comfortNoise, enable);
  }
  bool is_comfort_noise_enabled() const override { return _comfortNoise; }
  [[nodiscard]] int SetEchoPath(const void* echoPath, size_t sizeBytes) override;
  [[nodiscard]] int GetEchoPath(void* echoPath, size_t sizeBytes) const override;

 private:
  using EchoPath = std::array<int16_t, kEchoPathSizeBytes / sizeof(int16_t)>;

  [[nodiscard]] int InitializeHandle(AecmInst* instance) const override;
  [[nodiscard]] int ConfigureHandle(AecmInst* instance) const override;
  int GetHandleError(AecmInst* instance) const override;

  std::atomic<RoutingMode> _routingMode = kLoudRouting;
  std::atomic<bool> _comfortNoise = true;
  std::optional<EchoPath> _externalEchoPath;
};

}  // namespace kavrel
