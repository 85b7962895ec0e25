#include "engine/module_defaults.h"

#include "orvane/volume_control.h"

namespace kavrel::engine {
namespace {

/// One of the two ends of the sound device.
struct Endpoint {
  const char* name;
  EngineError error;
  int32_t (AudioDeviceModule::*isAvailable)(bool*);
  int32_t (AudioDeviceModule::*init)();
};

constexpr Endpoint kSpeaker = {"speaker", ORV_SPEAKER_ERROR, &AudioDeviceModule::SpeakerIsAvailable,
                               &AudioDeviceModule::InitSpeaker};
constexpr Endpoint kMicrophone = {"microphone", ORV_MIC_ERROR,
                                  &AudioDeviceModule::MicrophoneIsAvailable,
                                  &AudioDeviceModule::InitMicrophone};

void InitEndpoint(AudioDeviceModule& device, const Endpoint& endpoint, Statistics& statistics) {
  const char* const name = endpoint.name;
  bool available = false;
  if ((device.*endpoint.isAvailable)(&available) != 0) {
    statistics.SetLastError(
        endpoint.error, kTraceDebugInfo,
        "Init() failed to check %s availability, trying to initialize %s anyway", name, name);
  } else if (!available) {
    statistics.SetLastError(endpoint.error, kTraceDebugInfo,
                            "Init() %s not available, trying to initialize %s anyway", name, name);
  }
  if ((device.*endpoint.init)() != 0) {
    statistics.SetLastError(endpoint.error, kTraceDebugInfo, "Init() failed to initialize the %s",
                            name);
  }
}

}  // namespace

void ApplyProcessingDefaults(AudioProcessing& processing, Statistics& statistics) {
  const auto check = [&](int result, const char* what, EngineError error = ORV_APM_ERROR) {
    if (result != 0) statistics.Warn(error, "Init() failed to set %s for AP module", what);
  };
  EchoCancellation& echo = *processing.echo_cancellation();
  NoiseSuppression& noise = *processing.noise_suppression();
  GainControl& gain = *processing.gain_control();

  check(echo.set_device_sample_rate_hz(48000), "the device sample rate to 48K");
  check(processing.set_sample_rate_hz(8000), "the sample rate to 8K");
  check(processing.set_num_channels(1, 1), "the primary stream's channels", ORV_AUDIO_SETUP_FAILED);
  check(processing.set_num_reverse_channels(1), "the reverse stream's channels",
        ORV_AUDIO_SETUP_FAILED);
  check(processing.high_pass_filter()->Enable(true), "the high-pass filter");
  check(echo.enable_drift_compensation(false), "drift compensation");
  check(echo.Enable(false), "echo cancellation state");
  check(noise.set_level(NoiseSuppression::kModerate), "noise reduction level");
  check(noise.Enable(false), "noise reduction state");
  check(gain.set_analog_level_limits(0, kMaxVolume), "AGC analog level");
  check(gain.set_mode(GainControl::kAdaptiveAnalog), "AGC mode");
  check(gain.Enable(true), "AGC state");
  check(processing.level_estimator()->Enable(false), "Level Estimator state");
  check(processing.voice_detection()->Enable(false), "VAD state");
}

void ApplyDeviceDefaults(AudioDeviceModule& device, const GainControl& gainControl,
                         Statistics& statistics) {
  if (device.SetPlayoutDevice(AudioDeviceModule::kDefaultCommunicationDevice) != 0) {
    statistics.SetLastError(ORV_AUDIO_DEVICE_MODULE_ERROR, kTraceDebugInfo,
                            "Init() failed to set the default output device");
  }
  InitEndpoint(device, kSpeaker, statistics);
  if (device.SetRecordingDevice(AudioDeviceModule::kDefaultCommunicationDevice) != 0) {
    statistics.SetLastError(ORV_AUDIO_SETUP_FAILED, kTraceDebugInfo,
                            "Init() failed to set the default input device");
  }
  InitEndpoint(device, kMicrophone, statistics);

  if (gainControl.mode() != GainControl::kFixedDigital &&
      device.SetAGC(gainControl.is_enabled()) != 0) {
    statistics.Warn(ORV_AUDIO_DEVICE_MODULE_ERROR,
                    "Init() failed to set default AGC mode in ADM 0");
  }
  if (UseStereoPlayoutIfAvailable(device) != 0) {
    statistics.Warn(ORV_AUDIO_SETUP_FAILED, "Init() failed to set stereo playout mode");
  }
  if (UseStereoRecordingIfAvailable(device) != 0) {
    statistics.Warn(ORV_AUDIO_SETUP_FAILED, "Init() failed to set mono recording mode");
  }
}

int32_t UseStereoPlayoutIfAvailable(AudioDeviceModule& device) {
  bool available = false;
  device.StereoPlayoutIsAvailable(&available);
  return device.SetStereoPlayout(available);
}

int32_t UseStereoRecordingIfAvailable(AudioDeviceModule& device) {
  bool available = false;
  device.StereoRecordingIsAvailable(&available);
  return device.SetStereoRecording(available);
}

}  // namespace kavrel::engine
