// Where the sound device calls the engine: with audio, and with trouble.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/callback_slot.h"
#include "orvane/audio_device.h"
#include "orvane/base.h"
#include "platform/audio_frame.h"

namespace kavrel {
class GainControl;
}

namespace kavrel::engine {

class OutputMixer;
class TransmitMixer;

/// Lives from Init to Terminate. Audio comes on the device's threads, of which only the capture
/// thread has state here; errors and warnings come on the process thread.
class DeviceCallbacks final : public AudioTransport, public AudioDeviceObserver {
 public:
  DeviceCallbacks(const Tracer& trace, AudioDeviceModule& device, const GainControl& gainControl,
                  TransmitMixer& transmitMixer, OutputMixer& outputMixer,
                  const CallbackSlot<OrvaneObserver>& observer)
      : _trace(trace),
        _device(device),
        _gainControl(gainControl),
        _transmitMixer(transmitMixer),
        _outputMixer(outputMixer),
        _observer(observer) {}

  [[nodiscard]] int32_t RecordedDataIsAvailable(const void* audioSamples, uint32_t nSamples,
                                                uint8_t nBytesPerSample, uint8_t nChannels,
                                                uint32_t samplesPerSec, uint32_t totalDelayMS,
                                                int32_t clockDrift, uint32_t currentMicLevel,
                                                uint32_t& newMicLevel) override;
  [[nodiscard]] int32_t NeedMorePlayData(uint32_t nSamples, uint8_t nBytesPerSample,
                                         uint8_t nChannels, uint32_t samplesPerSec,
                                         void* audioSamples, uint32_t& nSamplesOut) override;
  void OnErrorIsReported(AudioDeviceModule::ErrorCode error) override;
  void OnWarningIsReported(AudioDeviceModule::WarningCode warning) override;

 private:
  std::span<const int16_t> AsMono(const int16_t* samples, size_t frames, uint8_t channels);
  void Report(const char* callback, EngineError event, const char* name) const;

  const Tracer& _trace;
  AudioDeviceModule& _device;
  const GainControl& _gainControl;
  TransmitMixer& _transmitMixer;
  OutputMixer& _outputMixer;
  const CallbackSlot<OrvaneObserver>& _observer;

  std::array<int16_t, kAudioFrameMaxSamples> _mono{};
  uint32_t _lastGainControlLevel = 0;  ///< 0..255.
  uint32_t _lastDeviceLevel = 0;       ///< In the device's units.
};

}  // namespace kavrel::engine
