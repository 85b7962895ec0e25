/*
 * Connects the audio device to the engine. Recorded blocks are made mono and sent through the
 * transmit mixer together with the microphone level, and gain control's answer goes back to the
 * device in the device's own scale. Playout requests are filled by the output mixer. Device errors
 * and warnings become engine events for the registered observer. The level logic depends on two
 * values remembered from the previous recorded block.
 */
#include "engine/device_callbacks.h"

#include <algorithm>

#include "audio_processing/audio_processing.h"
#include "engine/mixer/output_mixer.h"
#include "engine/mixer/transmit_mixer.h"
#include "engine/volume_scale.h"
#include "platform/wrapping.h"

namespace kavrel::engine {

int32_t DeviceCallbacks::RecordedDataIsAvailable(const void* audioSamples, uint32_t nSamples,
                                                 uint8_t nBytesPerSample, uint8_t nChannels,
                                                 uint32_t samplesPerSec, uint32_t totalDelayMS,
                                                 int32_t clockDrift, uint32_t currentMicLevel,
                                                 uint32_t& newMicLevel) {
  _trace.Stream(
      "OrvBaseImpl::RecordedDataIsAvailable(nSamples=%u, nBytesPerSample=%u, nChannels=%u, "
      "samplesPerSec=%u, totalDelayMS=%u, clockDrift=%d, currentMicLevel=%u)",
      nSamples, nBytesPerSample, nChannels, samplesPerSec, totalDelayMS, clockDrift,
      currentMicLevel);

  const bool analogGainControl = _gainControl.mode() == GainControl::kAdaptiveAnalog;
  uint32_t deviceMax = 0;
  // A failed read leaves no range, and the level then reads as 0.
  if (analogGainControl) static_cast<void>(_device.MaxMicrophoneVolume(&deviceMax));
  // A device with coarse steps may not have moved at all. Gain control then goes on from its own
  // figure, or rounding would undo each of its small steps.
  const uint32_t level = currentMicLevel == _lastDeviceLevel
                             ? _lastGainControlLevel
                             : FromDeviceVolume(currentMicLevel, deviceMax);

  // The samples are read as 16-bit whatever nBytesPerSample says. Values too large for the
  // narrower fields are clamped and do not wrap: a delay of 40000 ms becomes 32767.
  _transmitMixer.SendBlock(
      {.samples = AsMono(static_cast<const int16_t*>(audioSamples), nSamples, nChannels),
       .frequencyHz = SaturateTo<int32_t>(samplesPerSec),
       .totalDelayMs = SaturateTo<int16_t>(totalDelayMS),
       .clockDrift = clockDrift,
       .micLevel = SaturateTo<int>(level)});
  // In the other modes newMicLevel is not written and the remembered levels stay as they are.
  if (!analogGainControl) return 0;

  // Read after SendBlock, since processing the block is what may move the level.
  const auto wanted = static_cast<uint32_t>(_transmitMixer.CaptureLevel());
  // 0 stands for "no change". The comparison is made in gain control's scale, before any rounding
  // to the device's.
  newMicLevel = wanted == level ? 0 : ToDeviceVolume(wanted, deviceMax);
  _lastGainControlLevel = wanted;
  // This is the level the device reported, not the one now asked for, so the next block can tell
  // whether the device moved.
  _lastDeviceLevel = currentMicLevel;
  return 0;
}

std::span<const int16_t> DeviceCallbacks::AsMono(const int16_t* samples, size_t frames,
                                                 uint8_t channels) {
  // Anything but stereo is passed on without a copy. A stereo result lies in _mono and holds until
  // the next call overwrites it.
  if (channels != 2) return {samples, frames};
  // Frames beyond the size of _mono are dropped.
  const std::span<int16_t> mono = std::span(_mono).first(std::min(frames, _mono.size()));
  for (size_t i = 0; i < mono.size(); ++i) {
    // The sum is made in int, so two samples of 32767 give 65534 and halve to 32767 without
    // overflow. The shift rounds down: -3 and 0 give -2.
    mono[i] = static_cast<int16_t>((samples[2 * i] + samples[2 * i + 1]) >> 1);
  }
  return mono;
}

int32_t DeviceCallbacks::NeedMorePlayData(uint32_t nSamples, uint8_t nBytesPerSample,
                                          uint8_t nChannels, uint32_t samplesPerSec,
                                          void* audioSamples, uint32_t& nSamplesOut) {
  _trace.Stream(
      "OrvBaseImpl::NeedMorePlayData(nSamples=%u, nBytesPerSample=%d, nChannels=%d, "
      "samplesPerSec=%u)",
      nSamples, nBytesPerSample, nChannels, samplesPerSec);
  // The length counts samples over all channels: 160 frames in stereo make 320.
  const std::span out(static_cast<int16_t*>(audioSamples), size_t{nSamples} * nChannels);
  nSamplesOut = static_cast<uint32_t>(
      _outputMixer.PlayBlock(SaturateTo<int32_t>(samplesPerSec), nChannels, out));
  return 0;
}

void DeviceCallbacks::OnErrorIsReported(AudioDeviceModule::ErrorCode error) {
  // Every code other than the recording one is reported as a playout error.
  if (error == AudioDeviceModule::kRecordingError) {
    Report("OnErrorIsReported", ORV_RUNTIME_REC_ERROR, "ORV_RUNTIME_REC_ERROR");
  } else {
    Report("OnErrorIsReported", ORV_RUNTIME_PLAY_ERROR, "ORV_RUNTIME_PLAY_ERROR");
  }
}

void DeviceCallbacks::OnWarningIsReported(AudioDeviceModule::WarningCode warning) {
  if (warning == AudioDeviceModule::kRecordingWarning) {
    Report("OnWarningIsReported", ORV_RUNTIME_REC_WARNING, "ORV_RUNTIME_REC_WARNING");
  } else {
    Report("OnWarningIsReported", ORV_RUNTIME_PLAY_WARNING, "ORV_RUNTIME_PLAY_WARNING");
  }
}

void DeviceCallbacks::Report(const char* callback, EngineError event, const char* name) const {
  _observer.Call([&](OrvaneObserver& observer) {
    _trace.DebugInfo("OrvBaseImpl::%s() => %s", callback, name);
    // The device serves the whole engine, so the event is not tied to one channel.
    observer.CallbackOnError(kAllChannels, event);
  });
}

}  // namespace kavrel::engine
