#include "engine/module_defaults.h"

#include "orvane/volume_control.h"

namespace kavrel::engine {
namespace {

/// One of the two ends of the sound device, with what Init says when it cannot be used.
struct Endpoint {
  EngineError error;
  int32_t (AudioDeviceModule::*isAvailable)(bool*);
  int32_t (AudioDeviceModule::*init)();
  const char* checkFailed;
  const char* notAvailable;
  const char* initFailed;
};

constexpr Endpoint kSpeaker = {
    ORV_SPEAKER_ERROR,
    &AudioDeviceModule::SpeakerIsAvailable,
    &AudioDeviceModule::InitSpeaker,
    "Init() failed to check speaker availability, trying to initialize speaker anyway",
    "Init() speaker not available, trying to initializespeaker anyway",
    "Init() failed to initialize the speaker"};
constexpr Endpoint kMicrophone = {
    ORV_MIC_ERROR,
    &AudioDeviceModule::MicrophoneIsAvailable,
    &AudioDeviceModule::InitMicrophone,
    "Init() failed to check microphone availability, tryingto initialize microphone anyway",
    "Init() microphone not available, trying to initializemicrophone anyway",
    "Init() failed to initialize the microphone"};

void InitEndpoint(AudioDeviceModule& device, const Endpoint& endpoint, Statistics& statistics) {
  bool available = false;
  if ((device.*endpoint.isAvailable)(&available) != 0) {
    statistics.SetLastError(endpoint.error, kTraceDebugInfo, "%s", endpoint.checkFailed);
  } else if (!available) {
    statistics.SetLastError(endpoint.error, kTraceDebugInfo, "%s", endpoint.notAvailable);
  }
  if ((device.*endpoint.init)() != 0) {
    statistics.SetLastError(endpoint.error, kTraceDebugInfo, "%s", endpoint.initFailed);
  }
}

}  // namespace

void ApplyProcessingDefaults(AudioProcessing& processing, Statistics& statistics) {
  // Some steps have no text of their own, and record only their code.
  const auto check = [&](int result, EngineError error, const char* message = nullptr) {
    if (result == 0) return;
    if (message) {
      statistics.Warn(error, "%s", message);
    } else {
      statistics.SetLastError(error, kTraceWarning);
    }
  };
  EchoCancellation& echo = *processing.echo_cancellation();
  NoiseSuppression& noise = *processing.noise_suppression();
  GainControl& gain = *processing.gain_control();

  check(echo.set_device_sample_rate_hz(48000), ORV_APM_ERROR,
        "Init() failed to set the device sample rate to 48K for AP module");
  check(processing.set_sample_rate_hz(8000), ORV_APM_ERROR,
        "Init() failed to set the sample rate to 8K for APmodule");
  check(processing.set_num_channels(1, 1), ORV_AUDIO_SETUP_FAILED,
        "Init() failed to set channels for the primary audiostream");
  check(processing.set_num_reverse_channels(1), ORV_AUDIO_SETUP_FAILED);
  check(processing.high_pass_filter()->Enable(true), ORV_APM_ERROR,
        "Init() failed to set the high-pass filter for AP module");
  check(echo.enable_drift_compensation(false), ORV_APM_ERROR,
        "Init() failed to set drift compensation for AP module");
  check(echo.Enable(false), ORV_APM_ERROR,
        "Init() failed to set echo cancellation state for AP module");
  check(noise.set_level(NoiseSuppression::kModerate), ORV_APM_ERROR,
        "Init() failed to set noise reduction level for VPmodule");
  check(noise.Enable(false), ORV_APM_ERROR,
        "Init() failed to set noise reduction state for APmodule");
  check(gain.set_analog_level_limits(0, kMaxVolume), ORV_APM_ERROR,
        "Init() failed to set AGC analog level for AP module");
  check(gain.set_mode(GainControl::kAdaptiveAnalog), ORV_APM_ERROR,
        "Init() failed to set AGC mode for AP module");
  check(gain.Enable(true), ORV_APM_ERROR, "Init() failed to set AGC state for AP module");
  check(processing.level_estimator()->Enable(false), ORV_APM_ERROR,
        "Init() failed to set Level Estimator state for APmodule");
  check(processing.voice_detection()->Enable(false), ORV_APM_ERROR);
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
  static_cast<void>(device.StereoPlayoutIsAvailable(&available));  // A failure leaves it mono.
  return device.SetStereoPlayout(available);
}

int32_t UseStereoRecordingIfAvailable(AudioDeviceModule& device) {
  bool available = false;
  static_cast<void>(device.StereoRecordingIsAvailable(&available));  // A failure leaves it mono.
  return device.SetStereoRecording(available);
}

}  // namespace kavrel::engine
