// The gain control component, over the library in agc/.
#pragma once

#include <array>
#include <atomic>

#include "audio_processing/agc/gain_control.h"
#include "audio_processing/components/processing_component.h"

namespace kavrel {

// A handle's index is used directly as its channel number, unlike in the echo canceller, which
// maps it through CaptureChannel.
class GainControlImpl final : public GainControl,
                              public HandleComponent<AgcInst, &KavrelAgc_Create, &KavrelAgc_Free> {
 public:
  using HandleComponent::HandleComponent;

  [[nodiscard]] int ProcessRenderAudio(AudioBuffer& audio);
  /// Sees the microphone signal before the echo and the noise are removed from it.
  [[nodiscard]] int AnalyzeCaptureAudio(AudioBuffer& audio);
  // Must run after AnalyzeCaptureAudio and after the echo canceller in the same frame, since it
  // uses the levels of the one and the echo decision of the other.
  [[nodiscard]] int ProcessCaptureAudio(AudioBuffer& audio);
  [[nodiscard]] int GetVersion(char* version, int16_t length) const override {
    return KavrelAgc_GetVersion(version, length);
  }

  [[nodiscard]] int Enable(bool enable) override { return EnableComponent(enable); }
  bool is_enabled() const override { return is_component_enabled(); }
  [[nodiscard]] int set_stream_analog_level(int level) override;
  // After a frame in adaptive analog mode this is the recommended level; before it, the one last
  // reported by the caller.
  int stream_analog_level() const override { return _analogLevel; }
  [[nodiscard]] int set_mode(Mode mode) override;
  Mode mode() const override { return _mode; }
  [[nodiscard]] int set_target_level_dbfs(int level) override;
  int target_level_dbfs() const override { return _targetLevelDbfs; }
  [[nodiscard]] int set_compression_gain_db(int gain) override;
  int compression_gain_db() const override { return _compressionGainDb; }
  [[nodiscard]] int enable_limiter(bool enable) override { return Reconfigure(_limiter, enable); }
  bool is_limiter_enabled() const override { return _limiter; }
  [[nodiscard]] int set_analog_level_limits(int minimum, int maximum) override;
  int analog_level_minimum() const override { return _minimumLevel; }
  int analog_level_maximum() const override { return _maximumLevel; }
  bool stream_is_saturated() const override { return _saturated; }

 private:
  [[nodiscard]] int InitializeHandle(AgcInst* instance) const override;
  [[nodiscard]] int ConfigureHandle(AgcInst* instance) const override;
  // Puts the levels back to the middle of the limits and requires a newly reported level. The
  // limits themselves stay.
  void ResetStream() override;

  // The mode and the limits take effect through InitializeHandle, the three settings after them
  // through ConfigureHandle.
  std::atomic<Mode> _mode = kAdaptiveAnalog;
  std::atomic<int> _minimumLevel = 0;
  std::atomic<int> _maximumLevel = 255;
  std::atomic<bool> _limiter = true;
  std::atomic<int> _targetLevelDbfs = 3;
  std::atomic<int> _compressionGainDb = 9;

  // One entry for each possible channel, of which only the first num_handles() count towards the
  // recommendation. Not atomic: the stream calls and set_stream_analog_level use it under the
  // module's lock.
  std::array<int32_t, kMaxProcessingChannels> _captureLevels{};
  std::atomic<int> _analogLevel = 0;
  // Needs no atomic, as it has no getter and is used with the lock held during a frame.
  bool _analogLevelSet = false;
  // Concerns the last processed frame and is kept while the component is disabled.
  std::atomic<bool> _saturated = false;
};

}  // namespace kavrel
