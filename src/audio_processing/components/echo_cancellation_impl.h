// The echo cancellation component, over the library in aec/.
#pragma once

#include <atomic>

#include "audio_processing/aec/echo_canceller.h"
#include "audio_processing/components/processing_component.h"

namespace kavrel {

// The base gets the library's create, free and far-end functions and supplies ProcessRenderAudio.
// This class adds the capture side, the settings and the translation of errors.
class EchoCancellationImpl final
    : public EchoCancellation,
      public EchoComponent<AecInst, &KavrelAec_Create, &KavrelAec_Free, &KavrelAec_BufferFarend> {
 public:
  using EchoComponent::EchoComponent;

  [[nodiscard]] int ProcessCaptureAudio(AudioBuffer& audio);
  [[nodiscard]] int GetVersion(char* version, int16_t length) const override {
    return KavrelAec_GetVersion(version, length);
  }

  // Fails while the mobile echo control is enabled; disabling is not subject to that check.
  [[nodiscard]] int Enable(bool enable) override;
  bool is_enabled() const override { return is_component_enabled(); }
  [[nodiscard]] int enable_drift_compensation(bool enable) override {
    return Reconfigure(_compensateDrift, enable);
  }
  bool is_drift_compensation_enabled() const override { return _compensateDrift; }
  [[nodiscard]] int set_device_sample_rate_hz(int rate) override;
  int device_sample_rate_hz() const override { return _deviceRateHz; }
  // To be called before each capture frame while drift compensation is on. It takes no lock, and
  // any value is accepted.
  [[nodiscard]] int set_stream_drift_samples(int drift) override;
  int stream_drift_samples() const override { return _driftSamples; }
  [[nodiscard]] int set_suppression_level(SuppressionLevel level) override;
  SuppressionLevel suppression_level() const override { return _suppressionLevel; }
  bool stream_has_echo() const override { return _hasEcho; }
  [[nodiscard]] int enable_metrics(bool enable) override {
    return Reconfigure(_metricsEnabled, enable);
  }
  bool are_metrics_enabled() const override { return _metricsEnabled; }
  [[nodiscard]] int GetMetrics(Metrics* metrics) override;

 private:
  [[nodiscard]] int InitializeHandle(AecInst* instance) const override;
  [[nodiscard]] int ConfigureHandle(AecInst* instance) const override;
  int GetHandleError(AecInst* instance) const override;
  // Only the mark is dropped. The drift value itself stays readable, but has to be set again
  // before it counts.
  void ResetStream() override { _driftSet = false; }

  // The settings are atomic because the getters read them without the lock.
  std::atomic<bool> _compensateDrift = false;
  std::atomic<bool> _metricsEnabled = false;
  std::atomic<SuppressionLevel> _suppressionLevel = kModerateSuppression;
  std::atomic<int> _deviceRateHz = 48000;

  std::atomic<int> _driftSamples = 0;
  // Tells a drift given for the coming frame from one left over from an earlier frame.
  std::atomic<bool> _driftSet = false;
  // Written once per processed frame, after all handles have run, so readers never see a
  // half-finished result. A disabled component leaves it as it was, so check is_enabled() too.
  std::atomic<bool> _hasEcho = false;
};

}  // namespace kavrel
