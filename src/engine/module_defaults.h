// The settings that Init gives the modules. A step that fails only sets the last error: the engine
// runs without a speaker, a microphone or stereo.
#pragma once

#include "audio_processing/audio_processing.h"
#include "engine/statistics.h"
#include "orvane/audio_device.h"

namespace kavrel::engine {

/// Mono, with only the high-pass filter and analog gain control on.
void ApplyProcessingDefaults(AudioProcessing& processing, Statistics& statistics);

/// The default communication devices, in stereo where they offer it.
void ApplyDeviceDefaults(AudioDeviceModule& device, const GainControl& gainControl,
                         Statistics& statistics);

// These return the device's result.
[[nodiscard]] int32_t UseStereoPlayoutIfAvailable(AudioDeviceModule& device);
[[nodiscard]] int32_t UseStereoRecordingIfAvailable(AudioDeviceModule& device);

}  // namespace kavrel::engine
