// The module's operations on an initialised device. Creation and the periodic work are in
// audio_device_module_impl.cpp.
#include "audio_device/audio_device_module_impl.h"
#include "audio_device/audio_device_platform.h"

namespace kavrel {
namespace {

constexpr uint16_t kMinFixedBufferMs = 10;
constexpr uint16_t kMaxFixedBufferMs = 250;
constexpr int32_t kNullNameError = 1;

const char* ChannelName(AudioDeviceModule::ChannelType channel) {
  if (channel == AudioDeviceModule::kChannelBoth) return "kChannelBoth";
  return channel == AudioDeviceModule::kChannelLeft ? "kChannelLeft" : "kChannelRight";
}

}  // namespace

// --- The common pattern: trace, check, forward ---

bool AudioDeviceModuleImpl::Enter(const char* operation, TraceLevel level) const {
  _trace.Add(level, "kavrel::AudioDeviceModuleImpl::%s", operation);
  return _initialized;
}

bool AudioDeviceModuleImpl::EnterWith(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  AddTraceV(kTraceModuleCall, kTraceAudioDevice, _trace.Id(), format, args);
  va_end(args);
  return _initialized;
}

template <typename T>
int32_t AudioDeviceModuleImpl::Query(const char* operation, int32_t (Device::*read)(T&), T* output,
                                     const QueryTrace& trace) const {
  if (!Enter(operation, trace.perBlock ? kTraceStream : kTraceModuleCall) || output == nullptr) {
    return -1;
  }
  T value{};
  if ((*_device.*read)(value) == -1) {
    return trace.failure != nullptr ? _trace.Fail("%s", trace.failure) : -1;
  }
  *output = value;
  _trace.Add(trace.perBlock ? kTraceStream : kTraceStateInfo, "output: %s=%u", trace.outputName,
             uint32_t{value});
  return 0;
}

int32_t AudioDeviceModuleImpl::Available(const char* operation, int32_t (Device::*read)(bool&),
                                         bool* available) const {
  return Query(operation, read, available, {"available"});
}

bool AudioDeviceModuleImpl::TraceFlag(bool flag) const {
  _trace.StateInfo("output: %d", flag);
  return flag;
}

// --- Listing and selecting devices ---

int16_t AudioDeviceModuleImpl::PlayoutDevices() {
  if (!Enter(__func__)) return -1;
  const int16_t count = _device->PlayoutDevices();
  _trace.StateInfo("output: #playout devices=%d", count);
  return count;
}

int32_t AudioDeviceModuleImpl::PlayoutDeviceName(uint16_t index, char name[kAudioDeviceNameSize],
                                                 char guid[kAudioDeviceNameSize]) {
  if (!EnterWith("AudioDeviceModuleImpl::PlayoutDeviceName(index=%u)", index)) return -1;
  return DeviceName(&Device::PlayoutDeviceName, index, name, guid);
}

int32_t AudioDeviceModuleImpl::SetPlayoutDevice(WindowsDeviceType device) {
  const bool entered =
      EnterWith(device == kDefaultDevice
                    ? "AudioDeviceModuleImpl::SetPlayoutDevice(kDefaultDevice)"
                    : "AudioDeviceModuleImpl::SetPlayoutDevice(kDefaultCommunicationDevice)");
  return entered ? _device->SetPlayoutDevice(device) : -1;
}

int32_t AudioDeviceModuleImpl::SetPlayoutDevice(uint16_t index) {
  return Enter(__func__) ? _device->SetPlayoutDevice(index) : -1;
}

int16_t AudioDeviceModuleImpl::RecordingDevices() {
  if (!Enter(__func__)) return -1;
  const int16_t count = _device->RecordingDevices();
  _trace.StateInfo("output: #recording devices=%d", count);
  return count;
}

int32_t AudioDeviceModuleImpl::RecordingDeviceName(uint16_t index, char name[kAudioDeviceNameSize],
                                                   char guid[kAudioDeviceNameSize]) {
  if (!EnterWith("AudioDeviceModuleImpl::RecordingDeviceName(index=%u)", index)) return -1;
  return DeviceName(&Device::RecordingDeviceName, index, name, guid);
}

int32_t AudioDeviceModuleImpl::SetRecordingDevice(WindowsDeviceType device) {
  const bool entered =
      EnterWith(device == kDefaultDevice
                    ? "AudioDeviceModuleImpl::SetRecordingDevice(kDefaultDevice)"
                    : "AudioDeviceModuleImpl::SetRecordingDevice(kDefaultCommunicationDevice)");
  return entered ? _device->SetRecordingDevice(device) : -1;
}

int32_t AudioDeviceModuleImpl::SetRecordingDevice(uint16_t index) {
  return Enter(__func__) ? _device->SetRecordingDevice(index) : -1;
}

int32_t AudioDeviceModuleImpl::DeviceName(int32_t (Device::*read)(uint16_t, char*, char*),
                                          uint16_t index, char* name, char* guid) {
  if (name == nullptr) {
    _lastError = kNullNameError;
    return -1;
  }
  if ((*_device.*read)(index, name, guid) == -1) return -1;
  _trace.StateInfo("output: name=%s", name);
  if (guid != nullptr) {
    _trace.StateInfo("output: guid=%s", guid);
  }
  return 0;
}

// --- Streams ---

int32_t AudioDeviceModuleImpl::PlayoutIsAvailable(bool* available) {
  return Available(__func__, &Device::PlayoutIsAvailable, available);
}

int32_t AudioDeviceModuleImpl::InitPlayout() {
  if (!Enter(__func__)) return -1;
  _buffer.InitPlayout();
  return _device->InitPlayout();
}

bool AudioDeviceModuleImpl::PlayoutIsInitialized() const {
  return Enter(__func__) && _device->PlayoutIsInitialized();
}

int32_t AudioDeviceModuleImpl::StartPlayout() {
  return Enter(__func__) ? _device->StartPlayout() : -1;
}

int32_t AudioDeviceModuleImpl::StopPlayout() {
  return Enter(__func__) ? _device->StopPlayout() : -1;
}

bool AudioDeviceModuleImpl::Playing() const { return Enter(__func__) && _device->Playing(); }

int32_t AudioDeviceModuleImpl::RecordingIsAvailable(bool* available) {
  return Available(__func__, &Device::RecordingIsAvailable, available);
}

int32_t AudioDeviceModuleImpl::InitRecording() {
  if (!Enter(__func__)) return -1;
  _buffer.InitRecording();
  return _device->InitRecording();
}

bool AudioDeviceModuleImpl::RecordingIsInitialized() const {
  return Enter(__func__) && _device->RecordingIsInitialized();
}

int32_t AudioDeviceModuleImpl::StartRecording() {
  return Enter(__func__) ? _device->StartRecording() : -1;
}

int32_t AudioDeviceModuleImpl::StopRecording() {
  return Enter(__func__) ? _device->StopRecording() : -1;
}

bool AudioDeviceModuleImpl::Recording() const { return Enter(__func__) && _device->Recording(); }

// --- Volume, mute and boost ---

int32_t AudioDeviceModuleImpl::SetAGC(bool enable) {
  return EnterWith("AudioDeviceModuleImpl::SetAGC(enable=%d)", enable) ? _device->SetAGC(enable)
                                                                       : -1;
}

bool AudioDeviceModuleImpl::AGC() const { return Enter(__func__) && _device->AGC(); }

int32_t AudioDeviceModuleImpl::SetWaveOutVolume(uint16_t volumeLeft, uint16_t volumeRight) {
  _trace.ModuleCall("AudioDeviceModuleImpl::SetWaveOutVolume(volumeLeft=%u, volumeRight=%u)",
                    volumeLeft, volumeRight);
  return _initialized ? _device->SetWaveOutVolume(volumeLeft, volumeRight) : -1;
}

int32_t AudioDeviceModuleImpl::WaveOutVolume(uint16_t* volumeLeft, uint16_t* volumeRight) const {
  if (!Enter(__func__) || volumeLeft == nullptr || volumeRight == nullptr ||
      _device->WaveOutVolume(*volumeLeft, *volumeRight) == -1) {
    return -1;
  }
  _trace.StateInfo("outputs: volumeLeft=%u, volumeRight=%u", *volumeLeft, *volumeRight);
  return 0;
}

int32_t AudioDeviceModuleImpl::SpeakerIsAvailable(bool* available) {
  return Available(__func__, &Device::SpeakerIsAvailable, available);
}

int32_t AudioDeviceModuleImpl::InitSpeaker() {
  return Enter(__func__) ? _device->InitSpeaker() : -1;
}

bool AudioDeviceModuleImpl::SpeakerIsInitialized() const {
  return Enter(__func__) && TraceFlag(_device->SpeakerIsInitialized());
}

int32_t AudioDeviceModuleImpl::SpeakerVolumeIsAvailable(bool* available) {
  return Available(__func__, &Device::SpeakerVolumeIsAvailable, available);
}

int32_t AudioDeviceModuleImpl::SetSpeakerVolume(uint32_t volume) {
  return EnterWith("AudioDeviceModuleImpl::SetSpeakerVolume(volume=%u)", volume)
             ? _device->SetSpeakerVolume(volume)
             : -1;
}

int32_t AudioDeviceModuleImpl::SpeakerVolume(uint32_t* volume) const {
  return Query(__func__, &Device::SpeakerVolume, volume, {"volume"});
}

int32_t AudioDeviceModuleImpl::MaxSpeakerVolume(uint32_t* maxVolume) const {
  return Query(__func__, &Device::MaxSpeakerVolume, maxVolume, {"maxVolume"});
}

int32_t AudioDeviceModuleImpl::MinSpeakerVolume(uint32_t* minVolume) const {
  return Query(__func__, &Device::MinSpeakerVolume, minVolume, {"minVolume"});
}

int32_t AudioDeviceModuleImpl::SpeakerVolumeStepSize(uint16_t* stepSize) const {
  return Query(
      __func__, &Device::SpeakerVolumeStepSize, stepSize,
      {.outputName = "stepSize", .failure = "failed to retrieve the speaker-volume step size"});
}

int32_t AudioDeviceModuleImpl::SpeakerMuteIsAvailable(bool* available) {
  return Available(__func__, &Device::SpeakerMuteIsAvailable, available);
}

int32_t AudioDeviceModuleImpl::SetSpeakerMute(bool enable) {
  return EnterWith("AudioDeviceModuleImpl::SetSpeakerMute(enable=%d)", enable)
             ? _device->SetSpeakerMute(enable)
             : -1;
}

int32_t AudioDeviceModuleImpl::SpeakerMute(bool* enabled) const {
  return Query(__func__, &Device::SpeakerMute, enabled, {"enabled"});
}

int32_t AudioDeviceModuleImpl::MicrophoneIsAvailable(bool* available) {
  return Available(__func__, &Device::MicrophoneIsAvailable, available);
}

int32_t AudioDeviceModuleImpl::InitMicrophone() {
  return Enter(__func__) ? _device->InitMicrophone() : -1;
}

bool AudioDeviceModuleImpl::MicrophoneIsInitialized() const {
  return Enter(__func__) && TraceFlag(_device->MicrophoneIsInitialized());
}

int32_t AudioDeviceModuleImpl::MicrophoneVolumeIsAvailable(bool* available) {
  return Available(__func__, &Device::MicrophoneVolumeIsAvailable, available);
}

int32_t AudioDeviceModuleImpl::SetMicrophoneVolume(uint32_t volume) {
  return EnterWith("AudioDeviceModuleImpl::SetMicrophoneVolume(volume=%u)", volume)
             ? _device->SetMicrophoneVolume(volume)
             : -1;
}

int32_t AudioDeviceModuleImpl::MicrophoneVolume(uint32_t* volume) const {
  return Query(__func__, &Device::MicrophoneVolume, volume,
               {.outputName = "volume", .perBlock = true});
}

int32_t AudioDeviceModuleImpl::MaxMicrophoneVolume(uint32_t* maxVolume) const {
  return Query(__func__, &Device::MaxMicrophoneVolume, maxVolume,
               {.outputName = "maxVolume", .perBlock = true});
}

int32_t AudioDeviceModuleImpl::MinMicrophoneVolume(uint32_t* minVolume) const {
  return Query(__func__, &Device::MinMicrophoneVolume, minVolume, {"minVolume"});
}

int32_t AudioDeviceModuleImpl::MicrophoneVolumeStepSize(uint16_t* stepSize) const {
  return Query(__func__, &Device::MicrophoneVolumeStepSize, stepSize, {"stepSize"});
}

int32_t AudioDeviceModuleImpl::MicrophoneMuteIsAvailable(bool* available) {
  return Available(__func__, &Device::MicrophoneMuteIsAvailable, available);
}

int32_t AudioDeviceModuleImpl::SetMicrophoneMute(bool enable) {
  return EnterWith("AudioDeviceModuleImpl::SetMicrophoneMute(enable=%d)", enable)
             ? _device->SetMicrophoneMute(enable)
             : -1;
}

int32_t AudioDeviceModuleImpl::MicrophoneMute(bool* enabled) const {
  return Query(__func__, &Device::MicrophoneMute, enabled, {"enabled"});
}

int32_t AudioDeviceModuleImpl::MicrophoneBoostIsAvailable(bool* available) {
  return Available(__func__, &Device::MicrophoneBoostIsAvailable, available);
}

int32_t AudioDeviceModuleImpl::SetMicrophoneBoost(bool enable) {
  return EnterWith("AudioDeviceModuleImpl::SetMicrophoneBoost(enable=%d)", enable)
             ? _device->SetMicrophoneBoost(enable)
             : -1;
}

int32_t AudioDeviceModuleImpl::MicrophoneBoost(bool* enabled) const {
  return Query(__func__, &Device::MicrophoneBoost, enabled, {"enabled"});
}

// --- Channels ---

int32_t AudioDeviceModuleImpl::StereoPlayoutIsAvailable(bool* available) const {
  return Available(__func__, &Device::StereoPlayoutIsAvailable, available);
}

int32_t AudioDeviceModuleImpl::SetStereoPlayout(bool enable) {
  if (!EnterWith("AudioDeviceModuleImpl::SetStereoPlayout(enable=%d)", enable)) return -1;
  if (_device->PlayoutIsInitialized()) {
    return _trace.Fail("unable to set stereo mode while playing side is initialized");
  }
  if (_device->SetStereoPlayout(enable) != 0) return _trace.Fail("stereo playout is not supported");
  return _buffer.SetPlayoutChannels(enable ? 2 : 1);
}

int32_t AudioDeviceModuleImpl::StereoPlayout(bool* enabled) const {
  return Query(__func__, &Device::StereoPlayout, enabled, {"enabled"});
}

int32_t AudioDeviceModuleImpl::StereoRecordingIsAvailable(bool* available) const {
  return Available(__func__, &Device::StereoRecordingIsAvailable, available);
}

int32_t AudioDeviceModuleImpl::SetStereoRecording(bool enable) {
  if (!EnterWith("AudioDeviceModuleImpl::SetStereoRecording(enable=%d)", enable)) return -1;
  if (_device->RecordingIsInitialized()) {
    return _trace.Fail("unable to set stereo mode while recording side is initialized");
  }
  if (_device->SetStereoRecording(enable) != 0) {
    return _trace.Fail("failed to enable stereo recording");
  }
  return _buffer.SetRecordingChannels(enable ? 2 : 1);
}

int32_t AudioDeviceModuleImpl::StereoRecording(bool* enabled) const {
  return Query(__func__, &Device::StereoRecording, enabled, {"enabled"});
}

int32_t AudioDeviceModuleImpl::SetRecordingChannel(ChannelType channel) {
  const bool entered = EnterWith(
      channel == kChannelBoth   ? "AudioDeviceModuleImpl::SetRecordingChannel(kChannelBoth)"
      : channel == kChannelLeft ? "AudioDeviceModuleImpl::SetRecordingChannel(kChannelLeft)"
                                : "AudioDeviceModuleImpl::SetRecordingChannel(kChannelRight)");
  if (!entered) return -1;
  bool stereo = false;
  if (_device->StereoRecording(stereo) == -1) {
    return _trace.Fail("recording in stereo is not supported");
  }
  return _buffer.SetRecordingChannel(channel);
}

int32_t AudioDeviceModuleImpl::RecordingChannel(ChannelType* channel) const {
  if (!Enter(__func__) || channel == nullptr) return -1;
  _buffer.RecordingChannel(*channel);
  _trace.ModuleCall("output: %s",
                    *channel == kChannelBoth ? "kChannelBoth)" : ChannelName(*channel));
  return 0;
}

// --- Delay and load ---

int32_t AudioDeviceModuleImpl::SetPlayoutBuffer(BufferType type, uint16_t sizeMS) {
  _trace.ModuleCall("AudioDeviceModuleImpl::SetPlayoutBuffer(type=%d, sizeMS=%u)", type, sizeMS);
  if (!_initialized) return -1;
  if (_device->PlayoutIsInitialized()) {
    return _trace.Fail("unable to modify the playout buffer while playing side is initialized");
  }
  if (type == kFixedBufferSize && (sizeMS < kMinFixedBufferMs || sizeMS > kMaxFixedBufferMs)) {
    return _trace.Fail("size parameter is out of range");
  }
  if (_device->SetPlayoutBuffer(type, sizeMS) == -1) {
    return _trace.Fail("failed to set the playout buffer (error: %d)", LastError());
  }
  return 0;
}

int32_t AudioDeviceModuleImpl::PlayoutBuffer(BufferType* type, uint16_t* sizeMS) const {
  if (!Enter(__func__) || type == nullptr || sizeMS == nullptr) return -1;
  if (_device->PlayoutBuffer(*type, *sizeMS) == -1) {
    return _trace.Fail("failed to retrieve the buffer type and size");
  }
  _trace.StateInfo("output: type=%d, sizeMS=%u", *type, *sizeMS);
  return 0;
}

int32_t AudioDeviceModuleImpl::PlayoutDelay(uint16_t* delayMS) const {
  return Query(__func__, &Device::PlayoutDelay, delayMS,
               {.outputName = "delayMS",
                .failure = "failed to retrieve the playout delay",
                .perBlock = true});
}

int32_t AudioDeviceModuleImpl::RecordingDelay(uint16_t* delayMS) const {
  return Query(__func__, &Device::RecordingDelay, delayMS,
               {.outputName = "delayMS",
                .failure = "failed to retrieve the recording delay",
                .perBlock = true});
}

int32_t AudioDeviceModuleImpl::CPULoad(uint16_t* load) const {
  return Query(__func__, &Device::CPULoad, load,
               {.outputName = "load", .failure = "failed to retrieve the CPU load"});
}

// --- Raw taps ---

int32_t AudioDeviceModuleImpl::StartRawOutputFileRecording(const char* pcmFileNameUTF8) {
  _trace.ModuleCall("AudioDeviceModuleImpl::StartRawOutputFileRecording(file=%s)",
                    pcmFileNameUTF8 != nullptr ? pcmFileNameUTF8 : "(null)");
  return StartTap(&AudioDeviceBuffer::StartOutputFileRecording, pcmFileNameUTF8);
}

int32_t AudioDeviceModuleImpl::StopRawOutputFileRecording() {
  return Enter(__func__) ? _buffer.StopOutputFileRecording() : -1;
}

int32_t AudioDeviceModuleImpl::StartRawInputFileRecording(const char* pcmFileNameUTF8) {
  _trace.ModuleCall("AudioDeviceModuleImpl::StartRawInputFileRecording(file=%s)",
                    pcmFileNameUTF8 != nullptr ? pcmFileNameUTF8 : "(null)");
  return StartTap(&AudioDeviceBuffer::StartInputFileRecording, pcmFileNameUTF8);
}

int32_t AudioDeviceModuleImpl::StopRawInputFileRecording() {
  return Enter(__func__) ? _buffer.StopInputFileRecording() : -1;
}

int32_t AudioDeviceModuleImpl::StartTap(int32_t (AudioDeviceBuffer::*start)(const char*),
                                        const char* fileName) {
  return _initialized && fileName != nullptr ? (_buffer.*start)(fileName) : -1;
}

// --- Sample rates and handset operations ---

int32_t AudioDeviceModuleImpl::SetPlayoutSampleRate(uint32_t samplesPerSec) {
  return Enter(__func__) ? _device->SetPlayoutSampleRate(samplesPerSec) : -1;
}

int32_t AudioDeviceModuleImpl::PlayoutSampleRate(uint32_t* samplesPerSec) const {
  return SampleRate(__func__, _buffer.PlayoutSampleRate(), samplesPerSec);
}

int32_t AudioDeviceModuleImpl::SetRecordingSampleRate(uint32_t samplesPerSec) {
  return Enter(__func__) ? _device->SetRecordingSampleRate(samplesPerSec) : -1;
}

int32_t AudioDeviceModuleImpl::RecordingSampleRate(uint32_t* samplesPerSec) const {
  return SampleRate(__func__, _buffer.RecordingSampleRate(), samplesPerSec);
}

int32_t AudioDeviceModuleImpl::SampleRate(const char* operation, uint32_t rateHz,
                                          uint32_t* output) const {
  if (!Enter(operation) || output == nullptr) return -1;
  *output = rateHz;
  _trace.StateInfo("output: samplesPerSec=%u", rateHz);
  return 0;
}

int32_t AudioDeviceModuleImpl::ResetAudioDevice() {
  return Enter(__func__) ? _device->ResetAudioDevice() : -1;
}

int32_t AudioDeviceModuleImpl::SetLoudspeakerStatus(bool enable) {
  return EnterWith("AudioDeviceModuleImpl::SetLoudspeakerStatus(enable=%d)", enable)
             ? _device->SetLoudspeakerStatus(enable)
             : -1;
}

int32_t AudioDeviceModuleImpl::GetLoudspeakerStatus(bool* enabled) const {
  return Query(__func__, &Device::GetLoudspeakerStatus, enabled, {"enabled"});
}

}  // namespace kavrel
