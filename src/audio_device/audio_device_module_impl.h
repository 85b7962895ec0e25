// The audio device module: picks a platform device for the requested layer, owns it and its
// buffer, and forwards the engine's calls to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio_device/audio_device_buffer.h"
#include "orvane/audio_device.h"
#include "platform/callback_slot.h"
#include "platform/critical_section.h"
#include "platform/trace.h"

namespace kavrel {

class AudioDevicePlatform;
class AudioDeviceUtility;

/// API threads call the operations and the process thread calls Process. The observer's slot holds
/// its lock across each report; everything else is atomic, fixed at creation, or guarded by the
/// device and the buffer themselves.
class AudioDeviceModuleImpl final : public AudioDeviceModule {
 public:
  /// Null for a layer that has no device.
  static AudioDeviceModule* Create(int32_t id, AudioLayer audioLayer);
  /// For modules made by Create. Null is ignored.
  static void Destroy(AudioDeviceModule* module);

  ~AudioDeviceModuleImpl() override;

  [[nodiscard]] int32_t Version(char* version, uint32_t& remainingBufferInBytes,
                                uint32_t& position) const override;
  /// The device and the buffer keep tracing under the id that they were made with.
  int32_t ChangeUniqueId(int32_t id) override;
  int32_t TimeUntilNextProcess() override;
  /// Reports and clears the device's warning and error flags.
  [[nodiscard]] int32_t Process() override;

  [[nodiscard]] int32_t ActiveAudioLayer(AudioLayer* layer) const override;
  int32_t LastError() const override;
  int32_t RegisterEventObserver(AudioDeviceObserver* observer) override;
  int32_t RegisterAudioCallback(AudioTransport* transport) override;
  [[nodiscard]] int32_t Init() override;
  [[nodiscard]] int32_t Terminate() override;
  bool Initialized() const override;

  [[nodiscard]] int16_t PlayoutDevices() override;
  [[nodiscard]] int16_t RecordingDevices() override;
  [[nodiscard]] int32_t PlayoutDeviceName(uint16_t index, char name[kAudioDeviceNameSize],
                                          char guid[kAudioDeviceNameSize]) override;
  [[nodiscard]] int32_t RecordingDeviceName(uint16_t index, char name[kAudioDeviceNameSize],
                                            char guid[kAudioDeviceNameSize]) override;
  [[nodiscard]] int32_t SetPlayoutDevice(WindowsDeviceType device) override;
  [[nodiscard]] int32_t SetPlayoutDevice(uint16_t index) override;
  [[nodiscard]] int32_t SetRecordingDevice(WindowsDeviceType device) override;
  [[nodiscard]] int32_t SetRecordingDevice(uint16_t index) override;

  [[nodiscard]] int32_t PlayoutIsAvailable(bool* available) override;
  [[nodiscard]] int32_t InitPlayout() override;
  bool PlayoutIsInitialized() const override;
  [[nodiscard]] int32_t RecordingIsAvailable(bool* available) override;
  [[nodiscard]] int32_t InitRecording() override;
  bool RecordingIsInitialized() const override;
  [[nodiscard]] int32_t StartPlayout() override;
  [[nodiscard]] int32_t StopPlayout() override;
  bool Playing() const override;
  [[nodiscard]] int32_t StartRecording() override;
  [[nodiscard]] int32_t StopRecording() override;
  bool Recording() const override;

  [[nodiscard]] int32_t SetAGC(bool enable) override;
  bool AGC() const override;
  [[nodiscard]] int32_t SetWaveOutVolume(uint16_t volumeLeft, uint16_t volumeRight) override;
  [[nodiscard]] int32_t WaveOutVolume(uint16_t* volumeLeft, uint16_t* volumeRight) const override;

  [[nodiscard]] int32_t SpeakerIsAvailable(bool* available) override;
  [[nodiscard]] int32_t InitSpeaker() override;
  bool SpeakerIsInitialized() const override;
  [[nodiscard]] int32_t MicrophoneIsAvailable(bool* available) override;
  [[nodiscard]] int32_t InitMicrophone() override;
  bool MicrophoneIsInitialized() const override;
  [[nodiscard]] int32_t SpeakerVolumeIsAvailable(bool* available) override;
  [[nodiscard]] int32_t SetSpeakerVolume(uint32_t volume) override;
  [[nodiscard]] int32_t SpeakerVolume(uint32_t* volume) const override;
  [[nodiscard]] int32_t MaxSpeakerVolume(uint32_t* maxVolume) const override;
  [[nodiscard]] int32_t MinSpeakerVolume(uint32_t* minVolume) const override;
  [[nodiscard]] int32_t SpeakerVolumeStepSize(uint16_t* stepSize) const override;
  [[nodiscard]] int32_t MicrophoneVolumeIsAvailable(bool* available) override;
  [[nodiscard]] int32_t SetMicrophoneVolume(uint32_t volume) override;
  [[nodiscard]] int32_t MicrophoneVolume(uint32_t* volume) const override;
  [[nodiscard]] int32_t MaxMicrophoneVolume(uint32_t* maxVolume) const override;
  [[nodiscard]] int32_t MinMicrophoneVolume(uint32_t* minVolume) const override;
  [[nodiscard]] int32_t MicrophoneVolumeStepSize(uint16_t* stepSize) const override;
  [[nodiscard]] int32_t SpeakerMuteIsAvailable(bool* available) override;
  [[nodiscard]] int32_t SetSpeakerMute(bool enable) override;
  [[nodiscard]] int32_t SpeakerMute(bool* enabled) const override;
  [[nodiscard]] int32_t MicrophoneMuteIsAvailable(bool* available) override;
  [[nodiscard]] int32_t SetMicrophoneMute(bool enable) override;
  [[nodiscard]] int32_t MicrophoneMute(bool* enabled) const override;
  [[nodiscard]] int32_t MicrophoneBoostIsAvailable(bool* available) override;
  [[nodiscard]] int32_t SetMicrophoneBoost(bool enable) override;
  [[nodiscard]] int32_t MicrophoneBoost(bool* enabled) const override;

  [[nodiscard]] int32_t StereoPlayoutIsAvailable(bool* available) const override;
  [[nodiscard]] int32_t SetStereoPlayout(bool enable) override;
  [[nodiscard]] int32_t StereoPlayout(bool* enabled) const override;
  [[nodiscard]] int32_t StereoRecordingIsAvailable(bool* available) const override;
  [[nodiscard]] int32_t SetStereoRecording(bool enable) override;
  [[nodiscard]] int32_t StereoRecording(bool* enabled) const override;
  [[nodiscard]] int32_t SetRecordingChannel(ChannelType channel) override;
  [[nodiscard]] int32_t RecordingChannel(ChannelType* channel) const override;

  [[nodiscard]] int32_t SetPlayoutBuffer(BufferType type, uint16_t sizeMS) override;
  [[nodiscard]] int32_t PlayoutBuffer(BufferType* type, uint16_t* sizeMS) const override;
  [[nodiscard]] int32_t PlayoutDelay(uint16_t* delayMS) const override;
  [[nodiscard]] int32_t RecordingDelay(uint16_t* delayMS) const override;
  [[nodiscard]] int32_t CPULoad(uint16_t* load) const override;

  [[nodiscard]] int32_t StartRawOutputFileRecording(const char* pcmFileNameUTF8) override;
  [[nodiscard]] int32_t StopRawOutputFileRecording() override;
  [[nodiscard]] int32_t StartRawInputFileRecording(const char* pcmFileNameUTF8) override;
  [[nodiscard]] int32_t StopRawInputFileRecording() override;

  [[nodiscard]] int32_t SetRecordingSampleRate(uint32_t samplesPerSec) override;
  [[nodiscard]] int32_t RecordingSampleRate(uint32_t* samplesPerSec) const override;
  [[nodiscard]] int32_t SetPlayoutSampleRate(uint32_t samplesPerSec) override;
  [[nodiscard]] int32_t PlayoutSampleRate(uint32_t* samplesPerSec) const override;
  [[nodiscard]] int32_t ResetAudioDevice() override;
  [[nodiscard]] int32_t SetLoudspeakerStatus(bool enable) override;
  [[nodiscard]] int32_t GetLoudspeakerStatus(bool* enabled) const override;

 private:
  using Device = AudioDevicePlatform;

  /// How a query shows up in the trace.
  struct QueryTrace {
    const char* outputName;
    /// Traced as an error when the device fails.
    const char* failure = nullptr;
    /// Calls made for every block go to kTraceStream.
    bool perBlock = false;
  };

  AudioDeviceModuleImpl(int32_t id, AudioLayer audioLayer);

  void CheckPlatform() const;
  AudioLayer PlatformAudioLayer() const;
  [[nodiscard]] int32_t CreatePlatformSpecificObjects();
  void AttachAudioBuffer();

  /// Each traces the call and tells whether the module is initialised.
  bool Enter(const char* operation, TraceLevel level = kTraceModuleCall) const;
  /// The same for a call whose trace text carries its arguments.
  bool EnterWith(const char* format, ...) const KAVREL_PRINTF(2, 3);

  template <typename T>
  [[nodiscard]] int32_t Query(const char* operation, int32_t (Device::*read)(T&), T* output,
                              const QueryTrace& trace) const;
  [[nodiscard]] int32_t Available(const char* operation, int32_t (Device::*read)(bool&),
                                  bool* available) const;
  [[nodiscard]] int32_t DeviceName(int32_t (Device::*read)(uint16_t, char*, char*), uint16_t index,
                                   char* name, char* guid);
  [[nodiscard]] int32_t SampleRate(const char* operation, uint32_t rateHz, uint32_t* output) const;
  [[nodiscard]] int32_t StartTap(int32_t (AudioDeviceBuffer::*start)(const char*),
                                 const char* fileName);
  bool TraceFlag(bool flag) const;
  void Report(WarningCode warning, const char* name);
  void Report(ErrorCode error, const char* name);

  Tracer _trace;
  CallbackSlot<AudioDeviceObserver> _observer;
  /// Before the device, whose threads use it until the device is gone.
  AudioDeviceBuffer _buffer;
  std::unique_ptr<AudioDeviceUtility> _utility;
  std::unique_ptr<Device> _device;
  AudioLayer _audioLayer;
  std::atomic<uint32_t> _lastProcessTimeMs;
  std::atomic<bool> _initialized = false;
  std::atomic<int32_t> _lastError = 0;
};

}  // namespace kavrel
