// A platform device (Core Audio, Wave or the dummy) as the module sees it. Nearly every operation
// exists twice, for playout and for recording, so this class says each once: it traces the call
// and hands it to the AudioEndpoint or AudioStream that the device supplies for that direction.
#pragma once

#include <cstdint>
#include <memory>

#include "audio_device/audio_endpoint.h"
#include "audio_device/audio_stream.h"
#include "audio_device/device_context.h"
#include "orvane/audio_device.h"

namespace kavrel {

/// A level that passes no filter.
inline constexpr auto kNotTraced = static_cast<TraceLevel>(0);

/// The levels at which a device traces the calls that the engine makes many times a second;
/// kNotTraced keeps one quiet. All other calls are traced at kTraceModuleCall.
struct CallTraceLevels {
  TraceLevel selectDefault = kTraceModuleCall;
  TraceLevel agc = kNotTraced;
  TraceLevel setMicrophoneVolume = kTraceStream;
  TraceLevel microphoneVolume = kNotTraced;
  TraceLevel maxMicrophoneVolume = kTraceStream;
  TraceLevel minMicrophoneVolume = kTraceModuleCall;
  TraceLevel playoutBuffer = kTraceModuleCall;
  TraceLevel delays = kNotTraced;
  TraceLevel health = kTraceModuleCall;
};

struct DeviceDescription {
  const char* className;
  /// As the constructor and the destructor trace them.
  const char* constructorName;
  const char* destructorName;
  AudioDeviceModule::AudioLayer layer;
  bool supportsAgc;
  bool supportsStereo;
  CallTraceLevels traceLevels;
};

/// Results are 0 or -1, and outputs are written only on success; orvane/audio_device.h documents
/// the operations. `_controlLock` serialises the life-cycle calls, which wait for audio threads and
/// so cannot hold the device lock. The audio threads never take it.
class AudioDevicePlatform {
 public:
  using BufferType = AudioDeviceModule::BufferType;
  using WindowsDeviceType = AudioDeviceModule::WindowsDeviceType;

  AudioDevicePlatform(const AudioDevicePlatform&) = delete;
  AudioDevicePlatform& operator=(const AudioDevicePlatform&) = delete;
  /// A device's own destructor terminates it.
  virtual ~AudioDevicePlatform() = default;

  /// The device keeps the buffer and gives it the formats that it knows by now.
  void AttachAudioBuffer(AudioDeviceBuffer* buffer);
  [[nodiscard]] int32_t ActiveAudioLayer(AudioDeviceModule::AudioLayer& layer) const;
  [[nodiscard]] int32_t Init();
  /// Stops both streams first. If a thread does not end in time the device stays initialised, and
  /// a later Terminate or the destructor waits for that thread again.
  [[nodiscard]] int32_t Terminate();
  bool Initialized() const;

  [[nodiscard]] int16_t PlayoutDevices();
  [[nodiscard]] int16_t RecordingDevices();
  [[nodiscard]] int32_t PlayoutDeviceName(uint16_t index, char* name, char* guid);
  [[nodiscard]] int32_t RecordingDeviceName(uint16_t index, char* name, char* guid);
  [[nodiscard]] int32_t SetPlayoutDevice(WindowsDeviceType device);
  [[nodiscard]] int32_t SetPlayoutDevice(uint16_t index);
  [[nodiscard]] int32_t SetRecordingDevice(WindowsDeviceType device);
  [[nodiscard]] int32_t SetRecordingDevice(uint16_t index);

  [[nodiscard]] int32_t PlayoutIsAvailable(bool& available);
  [[nodiscard]] int32_t InitPlayout();
  bool PlayoutIsInitialized() const;
  [[nodiscard]] int32_t StartPlayout();
  [[nodiscard]] int32_t StopPlayout();
  bool Playing() const;
  [[nodiscard]] int32_t RecordingIsAvailable(bool& available);
  [[nodiscard]] int32_t InitRecording();
  bool RecordingIsInitialized() const;
  [[nodiscard]] int32_t StartRecording();
  [[nodiscard]] int32_t StopRecording();
  bool Recording() const;

  [[nodiscard]] int32_t SetAGC(bool enable);
  bool AGC() const;
  [[nodiscard]] int32_t SetWaveOutVolume(uint16_t volumeLeft, uint16_t volumeRight);
  [[nodiscard]] int32_t WaveOutVolume(uint16_t& volumeLeft, uint16_t& volumeRight);

  [[nodiscard]] int32_t SpeakerIsAvailable(bool& available);
  [[nodiscard]] int32_t InitSpeaker();
  bool SpeakerIsInitialized();
  [[nodiscard]] int32_t SpeakerVolumeIsAvailable(bool& available);
  [[nodiscard]] int32_t SetSpeakerVolume(uint32_t volume);
  [[nodiscard]] int32_t SpeakerVolume(uint32_t& volume);
  [[nodiscard]] int32_t MaxSpeakerVolume(uint32_t& maxVolume);
  [[nodiscard]] int32_t MinSpeakerVolume(uint32_t& minVolume);
  [[nodiscard]] int32_t SpeakerVolumeStepSize(uint16_t& stepSize);
  [[nodiscard]] int32_t SpeakerMuteIsAvailable(bool& available);
  [[nodiscard]] int32_t SetSpeakerMute(bool enable);
  [[nodiscard]] int32_t SpeakerMute(bool& enabled);

  [[nodiscard]] int32_t MicrophoneIsAvailable(bool& available);
  [[nodiscard]] int32_t InitMicrophone();
  bool MicrophoneIsInitialized();
  [[nodiscard]] int32_t MicrophoneVolumeIsAvailable(bool& available);
  [[nodiscard]] int32_t SetMicrophoneVolume(uint32_t volume);
  [[nodiscard]] int32_t MicrophoneVolume(uint32_t& volume);
  [[nodiscard]] int32_t MaxMicrophoneVolume(uint32_t& maxVolume);
  [[nodiscard]] int32_t MinMicrophoneVolume(uint32_t& minVolume);
  [[nodiscard]] int32_t MicrophoneVolumeStepSize(uint16_t& stepSize);
  [[nodiscard]] int32_t MicrophoneMuteIsAvailable(bool& available);
  [[nodiscard]] int32_t SetMicrophoneMute(bool enable);
  [[nodiscard]] int32_t MicrophoneMute(bool& enabled);
  [[nodiscard]] int32_t MicrophoneBoostIsAvailable(bool& available);
  [[nodiscard]] int32_t SetMicrophoneBoost(bool enable);
  [[nodiscard]] int32_t MicrophoneBoost(bool& enabled);

  [[nodiscard]] int32_t StereoPlayoutIsAvailable(bool& available);
  [[nodiscard]] int32_t SetStereoPlayout(bool enable);
  [[nodiscard]] int32_t StereoPlayout(bool& enabled);
  [[nodiscard]] int32_t StereoRecordingIsAvailable(bool& available);
  [[nodiscard]] int32_t SetStereoRecording(bool enable);
  [[nodiscard]] int32_t StereoRecording(bool& enabled);

  [[nodiscard]] int32_t SetPlayoutBuffer(BufferType type, uint16_t sizeMS);
  [[nodiscard]] int32_t PlayoutBuffer(BufferType& type, uint16_t& sizeMS);
  [[nodiscard]] int32_t PlayoutDelay(uint16_t& delayMS);
  [[nodiscard]] int32_t RecordingDelay(uint16_t& delayMS);
  [[nodiscard]] int32_t CPULoad(uint16_t& load);

  /// Meant for handsets; the defaults trace an error and fail.
  [[nodiscard]] virtual int32_t SetRecordingSampleRate(uint32_t samplesPerSec);
  [[nodiscard]] virtual int32_t SetPlayoutSampleRate(uint32_t samplesPerSec);
  [[nodiscard]] virtual int32_t SetLoudspeakerStatus(bool enable);
  [[nodiscard]] virtual int32_t GetLoudspeakerStatus(bool& enabled);
  [[nodiscard]] virtual int32_t ResetAudioDevice();

  bool PlayoutWarning() const;
  bool PlayoutError() const;
  bool RecordingWarning() const;
  bool RecordingError() const;
  void ClearPlayoutWarning();
  void ClearPlayoutError();
  void ClearRecordingWarning();
  void ClearRecordingError();

 protected:
  AudioDevicePlatform(int32_t id, const DeviceDescription& description);

  virtual AudioEndpoint& Endpoint(Direction direction) = 0;
  virtual AudioStream& Stream(Direction direction) = 0;
  /// The rate to give a newly attached buffer; 0 if rate and channels are known only once a stream
  /// is initialised.
  virtual uint32_t FixedSampleRate() const = 0;
  /// A failed Open undoes what it started. Close finds both streams stopped.
  virtual bool Open() = 0;
  virtual bool Close() = 0;

  /// The defaults describe a device without these features.
  virtual void PreferChannels(Direction /*direction*/, uint8_t /*channels*/) {}
  [[nodiscard]] virtual int32_t WriteOutputVolume(uint16_t /*left*/, uint16_t /*right*/) {
    return -1;
  }
  [[nodiscard]] virtual int32_t ReadOutputVolume(uint16_t& /*left*/, uint16_t& /*right*/) {
    return -1;
  }
  virtual uint16_t LoadPercent() const { return 0; }
  /// The next two are called under the device lock.
  virtual void WriteBufferPolicy(BufferType /*type*/, uint16_t /*sizeMs*/) {}
  virtual void ReadBufferPolicy(BufferType& type, uint16_t& sizeMs) const;

  /// The first thing that a device's destructor does.
  void TerminateForDestruction();

  DeviceContext _context;

 private:
  void TraceCall(const char* operation, TraceLevel level = kTraceModuleCall) const;
  /// Trace a call that names a device by its index, or one of the two default devices.
  void TraceIndexCall(const char* operation, uint16_t index) const;
  void TraceDefaultDeviceCall(const char* operation, WindowsDeviceType device) const;
  /// This device's text of a trace, of the three that name the devices; each is checked as a
  /// format against the arguments.
  const char* ByDevice(const char* dummy, const char* wave, const char* core) const
      __attribute__((format_arg(2), format_arg(3), format_arg(4)));
  /// These trace the call and return what serves it.
  AudioEndpoint& Speaker(const char* operation, TraceLevel level = kTraceModuleCall);
  AudioEndpoint& Microphone(const char* operation, TraceLevel level = kTraceModuleCall);
  bool ReadFlag(const char* operation, const std::atomic<bool>& flag,
                TraceLevel level = kTraceModuleCall) const;
  void ClearFlag(const char* operation, std::atomic<bool>& flag) const;

  [[nodiscard]] int32_t DeviceName(Direction direction, uint16_t index, char* name, char* guid);
  [[nodiscard]] int32_t SelectDefault(Direction direction, WindowsDeviceType type);
  [[nodiscard]] int32_t SelectIndex(Direction direction, uint16_t index);
  [[nodiscard]] int32_t Control(const char* operation, Direction direction,
                                int32_t (AudioStream::*step)());
  [[nodiscard]] int32_t StreamIsAvailable(const char* operation, Direction direction,
                                          bool& available);
  [[nodiscard]] int32_t SetSwitch(Direction direction, LineControl control, bool enable);
  [[nodiscard]] int32_t SetStereo(Direction direction, bool enable);

  const DeviceDescription _description;
  const CallTraceLevels& _levels = _description.traceLevels;
  const std::unique_ptr<CriticalSection> _controlLock = CriticalSection::Create();
  std::atomic<bool> _initialized = false;
};

}  // namespace kavrel
