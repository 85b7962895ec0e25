// The audio device module: the engine's only way to sound hardware. The engine normally creates
// its own; an application that wants a particular one (the dummy, say) creates it here and hands
// it to OrvBase::RegisterAudioDeviceModule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvane/module.h"

namespace kavrel {

class AudioDeviceObserver;
class AudioTransport;

/// Size in bytes, with the terminating zero, of the buffers that receive a device's name and its
/// ID.
inline constexpr size_t kAudioDeviceNameSize = 128;

/// Selects, opens and controls one output and one input device. Audio does not pass through these
/// calls: the device's own threads move 10 ms blocks to and from the registered AudioTransport.
///
/// Unless a call says otherwise it returns 0 for success and -1 for failure, fails (or answers
/// false) before Init, fails on a null out-pointer, and leaves its outputs alone when it fails.
/// The owner serialises the calls that change state.
class AudioDeviceModule : public Module {
 public:
  enum AudioLayer : int {
    kPlatformDefaultAudio = 0,  ///< Core Audio where every endpoint works with it, else Wave.
    kWindowsWaveAudio = 1,
    kWindowsCoreAudio = 2,  ///< Falls back to Wave, as the default does.
    kLinuxAlsaAudio = 3,    ///< Reserved: there is no such device.
    kDummyAudio = 5,        ///< No hardware: records a 2 kHz tone at 16 kHz and discards playout.
  };

  enum WindowsDeviceType : int { kDefaultCommunicationDevice = -1, kDefaultDevice = -2 };
  enum ChannelType : int { kChannelLeft = 0, kChannelRight = 1, kChannelBoth = 2 };
  enum BufferType : int { kFixedBufferSize = 0, kAdaptiveBufferSize = 1 };
  enum ErrorCode : int { kRecordingError = 0, kPlayoutError = 1 };
  enum WarningCode : int { kRecordingWarning = 0, kPlayoutWarning = 1 };

  // --- Available before Init ---

  /// The layer in use, which is Wave after a fallback.
  [[nodiscard]] virtual int32_t ActiveAudioLayer(AudioLayer* layer) const = 0;
  /// 1 once a device-name query was given a null name, else 0. Never cleared.
  virtual int32_t LastError() const = 0;
  /// Null deregisters. Both calls return only after a callback in progress has ended.
  virtual int32_t RegisterEventObserver(AudioDeviceObserver* observer) = 0;
  virtual int32_t RegisterAudioCallback(AudioTransport* transport) = 0;

  /// Both succeed when there is nothing to do. Terminate also stops running streams.
  [[nodiscard]] virtual int32_t Init() = 0;
  [[nodiscard]] virtual int32_t Terminate() = 0;
  virtual bool Initialized() const = 0;

  // --- Listing and selecting devices ---

  /// The number of devices, or -1.
  [[nodiscard]] virtual int16_t PlayoutDevices() = 0;
  [[nodiscard]] virtual int16_t RecordingDevices() = 0;
  /// Writes the name and, unless `guid` is null, the ID as terminated UTF-8, cut at a whole
  /// character. Index 65535 is the default communication device (Core Audio) or device 0 (Wave).
  [[nodiscard]] virtual int32_t PlayoutDeviceName(uint16_t index, char name[kAudioDeviceNameSize],
                                                  char guid[kAudioDeviceNameSize]) = 0;
  [[nodiscard]] virtual int32_t RecordingDeviceName(uint16_t index, char name[kAudioDeviceNameSize],
                                                    char guid[kAudioDeviceNameSize]) = 0;
  /// Refused while that direction is initialised. The dummy accepts only index 0.
  [[nodiscard]] virtual int32_t SetPlayoutDevice(WindowsDeviceType device) = 0;
  [[nodiscard]] virtual int32_t SetPlayoutDevice(uint16_t index) = 0;
  [[nodiscard]] virtual int32_t SetRecordingDevice(WindowsDeviceType device) = 0;
  [[nodiscard]] virtual int32_t SetRecordingDevice(uint16_t index) = 0;

  // --- Streams: select, initialise (opens the device), start, stop (closes it) ---

  /// The availability queries open and close the selected device, unless it is open already.
  [[nodiscard]] virtual int32_t PlayoutIsAvailable(bool* available) = 0;
  [[nodiscard]] virtual int32_t InitPlayout() = 0;
  virtual bool PlayoutIsInitialized() const = 0;
  [[nodiscard]] virtual int32_t RecordingIsAvailable(bool* available) = 0;
  [[nodiscard]] virtual int32_t InitRecording() = 0;
  virtual bool RecordingIsInitialized() const = 0;

  /// A start returns once audio flows. A stream that fails later is reported to the observer and
  /// counts as running until it is stopped.
  [[nodiscard]] virtual int32_t StartPlayout() = 0;
  [[nodiscard]] virtual int32_t StopPlayout() = 0;
  virtual bool Playing() const = 0;
  [[nodiscard]] virtual int32_t StartRecording() = 0;
  [[nodiscard]] virtual int32_t StopRecording() = 0;
  virtual bool Recording() const = 0;

  /// While on, the microphone volume travels with each recorded block, and the level that the
  /// AudioTransport answers with is applied to the microphone.
  [[nodiscard]] virtual int32_t SetAGC(bool enable) = 0;
  virtual bool AGC() const = 0;

  // --- Volume, mute and boost ---

  /// The volume of the output device itself, 0 to 65535 a channel. Wave only.
  [[nodiscard]] virtual int32_t SetWaveOutVolume(uint16_t volumeLeft, uint16_t volumeRight) = 0;
  [[nodiscard]] virtual int32_t WaveOutVolume(uint16_t* volumeLeft,
                                              uint16_t* volumeRight) const = 0;

  /// InitSpeaker and InitMicrophone open the controls of the selected device; they are refused
  /// while that direction runs. On Wave every "is available" query below closes the controls again.
  [[nodiscard]] virtual int32_t SpeakerIsAvailable(bool* available) = 0;
  [[nodiscard]] virtual int32_t InitSpeaker() = 0;
  virtual bool SpeakerIsInitialized() const = 0;
  [[nodiscard]] virtual int32_t MicrophoneIsAvailable(bool* available) = 0;
  [[nodiscard]] virtual int32_t InitMicrophone() = 0;
  virtual bool MicrophoneIsInitialized() const = 0;

  /// Volumes are in the device's own units: 0 to 255 on Core Audio, the mixer's range on Wave.
  [[nodiscard]] virtual int32_t SpeakerVolumeIsAvailable(bool* available) = 0;
  [[nodiscard]] virtual int32_t SetSpeakerVolume(uint32_t volume) = 0;
  [[nodiscard]] virtual int32_t SpeakerVolume(uint32_t* volume) const = 0;
  [[nodiscard]] virtual int32_t MaxSpeakerVolume(uint32_t* maxVolume) const = 0;
  [[nodiscard]] virtual int32_t MinSpeakerVolume(uint32_t* minVolume) const = 0;
  [[nodiscard]] virtual int32_t SpeakerVolumeStepSize(uint16_t* stepSize) const = 0;

  [[nodiscard]] virtual int32_t MicrophoneVolumeIsAvailable(bool* available) = 0;
  [[nodiscard]] virtual int32_t SetMicrophoneVolume(uint32_t volume) = 0;
  [[nodiscard]] virtual int32_t MicrophoneVolume(uint32_t* volume) const = 0;
  [[nodiscard]] virtual int32_t MaxMicrophoneVolume(uint32_t* maxVolume) const = 0;
  [[nodiscard]] virtual int32_t MinMicrophoneVolume(uint32_t* minVolume) const = 0;
  [[nodiscard]] virtual int32_t MicrophoneVolumeStepSize(uint16_t* stepSize) const = 0;

  [[nodiscard]] virtual int32_t SpeakerMuteIsAvailable(bool* available) = 0;
  [[nodiscard]] virtual int32_t SetSpeakerMute(bool enable) = 0;
  [[nodiscard]] virtual int32_t SpeakerMute(bool* enabled) const = 0;

  [[nodiscard]] virtual int32_t MicrophoneMuteIsAvailable(bool* available) = 0;
  [[nodiscard]] virtual int32_t SetMicrophoneMute(bool enable) = 0;
  [[nodiscard]] virtual int32_t MicrophoneMute(bool* enabled) const = 0;

  /// Wave only, where the microphone line has an on/off control.
  [[nodiscard]] virtual int32_t MicrophoneBoostIsAvailable(bool* available) = 0;
  [[nodiscard]] virtual int32_t SetMicrophoneBoost(bool enable) = 0;
  [[nodiscard]] virtual int32_t MicrophoneBoost(bool* enabled) const = 0;

  // --- Channels ---

  /// The setters are refused while that direction is initialised. Core Audio takes them as a
  /// preference and uses the other channel count when the endpoint offers only that.
  [[nodiscard]] virtual int32_t StereoPlayoutIsAvailable(bool* available) const = 0;
  [[nodiscard]] virtual int32_t SetStereoPlayout(bool enable) = 0;
  [[nodiscard]] virtual int32_t StereoPlayout(bool* enabled) const = 0;
  [[nodiscard]] virtual int32_t StereoRecordingIsAvailable(bool* available) const = 0;
  [[nodiscard]] virtual int32_t SetStereoRecording(bool enable) = 0;
  [[nodiscard]] virtual int32_t StereoRecording(bool* enabled) const = 0;
  /// Delivers one channel of a stereo recording as mono. Refused while recording is set to mono.
  [[nodiscard]] virtual int32_t SetRecordingChannel(ChannelType channel) = 0;
  [[nodiscard]] virtual int32_t RecordingChannel(ChannelType* channel) const = 0;

  // --- Delay and load ---

  /// How much audio Wave keeps queued: a fixed 10 to 250 ms, or adaptive (the size is ignored).
  /// Refused while playout is initialised.
  [[nodiscard]] virtual int32_t SetPlayoutBuffer(BufferType type, uint16_t sizeMS) = 0;
  [[nodiscard]] virtual int32_t PlayoutBuffer(BufferType* type, uint16_t* sizeMS) const = 0;
  /// The latest estimates, which are renewed with each recorded block.
  [[nodiscard]] virtual int32_t PlayoutDelay(uint16_t* delayMS) const = 0;
  [[nodiscard]] virtual int32_t RecordingDelay(uint16_t* delayMS) const = 0;
  /// The share of real time spent in the AudioTransport while recording, in percent.
  [[nodiscard]] virtual int32_t CPULoad(uint16_t* load) const = 0;

  // --- Raw taps: headerless 16-bit PCM, exactly as it crosses the AudioTransport ---

  [[nodiscard]] virtual int32_t StartRawOutputFileRecording(const char* pcmFileNameUTF8) = 0;
  [[nodiscard]] virtual int32_t StopRawOutputFileRecording() = 0;
  [[nodiscard]] virtual int32_t StartRawInputFileRecording(const char* pcmFileNameUTF8) = 0;
  [[nodiscard]] virtual int32_t StopRawInputFileRecording() = 0;

  // --- Sample rates ---

  /// The devices choose their rates, so the setters always fail. Core Audio reports 0 until the
  /// direction is initialised, and 44100 Hz as 44000.
  [[nodiscard]] virtual int32_t SetRecordingSampleRate(uint32_t samplesPerSec) = 0;
  [[nodiscard]] virtual int32_t RecordingSampleRate(uint32_t* samplesPerSec) const = 0;
  [[nodiscard]] virtual int32_t SetPlayoutSampleRate(uint32_t samplesPerSec) = 0;
  [[nodiscard]] virtual int32_t PlayoutSampleRate(uint32_t* samplesPerSec) const = 0;

  // --- For handsets; these fail on every Windows device ---

  [[nodiscard]] virtual int32_t ResetAudioDevice() = 0;
  [[nodiscard]] virtual int32_t SetLoudspeakerStatus(bool enable) = 0;
  [[nodiscard]] virtual int32_t GetLoudspeakerStatus(bool* enabled) const = 0;
};

/// Takes recorded audio and supplies playout audio, 10 ms of interleaved 16-bit PCM at a time. It
/// is called on the device's threads, but never twice at once. `nSamples` counts sample frames and
/// `nBytesPerSample` is the size of one frame.
class AudioTransport {
 public:
  virtual ~AudioTransport() = default;

  /// `totalDelayMS` is the playout plus the recording delay, and `clockDrift` the frames played
  /// minus the frames recorded since the previous block. Set `newMicLevel` to change the microphone
  /// volume, or leave it 0. Return -1 for failure; the new level is then ignored.
  [[nodiscard]] virtual int32_t RecordedDataIsAvailable(const void* audioSamples, uint32_t nSamples,
                                                        uint8_t nBytesPerSample, uint8_t nChannels,
                                                        uint32_t samplesPerSec,
                                                        uint32_t totalDelayMS, int32_t clockDrift,
                                                        uint32_t currentMicLevel,
                                                        uint32_t& newMicLevel) = 0;

  /// Writes up to `nSamples` frames and reports how many; the rest plays as silence. Return
  /// non-zero for failure, which plays a silent block.
  [[nodiscard]] virtual int32_t NeedMorePlayData(uint32_t nSamples, uint8_t nBytesPerSample,
                                                 uint8_t nChannels, uint32_t samplesPerSec,
                                                 void* audioSamples, uint32_t& nSamplesOut) = 0;
};

/// Hears of trouble in a running stream. Called from the module's Process, so at most once a second
/// for each code.
class AudioDeviceObserver {
 public:
  virtual ~AudioDeviceObserver() = default;

  virtual void OnErrorIsReported(AudioDeviceModule::ErrorCode error) = 0;
  virtual void OnWarningIsReported(AudioDeviceModule::WarningCode warning) = 0;
};

/// Creates a module that traces under `id`. Returns null for a layer that has no device.
AudioDeviceModule* CreateAudioDeviceModule(int32_t id, AudioDeviceModule::AudioLayer audioLayer);

/// Stops and deletes a module made by CreateAudioDeviceModule. Null is ignored.
void DestroyAudioDeviceModule(AudioDeviceModule* module);

}  // namespace kavrel
