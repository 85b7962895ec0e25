#include "audio_device/audio_device_platform.h"

namespace kavrel {
namespace {

constexpr Direction kPlayout = Direction::kPlayout;
constexpr Direction kRecording = Direction::kRecording;

[[nodiscard]] int32_t ReadStepSize(AudioEndpoint& endpoint, uint16_t& stepSize) {
  uint32_t steps = 0;
  if (endpoint.ReadVolume(VolumeProperty::kStepSize, steps) == -1) return -1;
  stepSize = static_cast<uint16_t>(steps);
  return 0;
}

int32_t NotSupported(const char* what) {
  return Tracer(kTraceAudioDevice).Fail("%s not supported on this platform", what);
}

}  // namespace

AudioDevicePlatform::AudioDevicePlatform(int32_t id, const DeviceDescription& description)
    : _context(id), _description(description) {
  _context.trace.Memory("%s created", description.constructorName);
}

// --- Life cycle ---

void AudioDevicePlatform::AttachAudioBuffer(AudioDeviceBuffer* buffer) {
  TraceCall(__func__);
  ScopedLock lock(*_context.lock);
  _context.buffer = buffer;
  const uint32_t rateHz = FixedSampleRate();
  buffer->SetRecordingSampleRate(rateHz);
  buffer->SetPlayoutSampleRate(rateHz);
  buffer->SetRecordingChannels(rateHz == 0 ? 0 : _context.recording.channels.load());
  buffer->SetPlayoutChannels(rateHz == 0 ? 0 : _context.playout.channels.load());
}

int32_t AudioDevicePlatform::ActiveAudioLayer(AudioDeviceModule::AudioLayer& layer) const {
  TraceCall(__func__);
  layer = _description.layer;
  return 0;
}

int32_t AudioDevicePlatform::Init() {
  TraceCall(__func__);
  ScopedLock lock(*_controlLock);
  if (!_initialized) {
    for (const Direction direction : kBothDirections) {
      _context.State(direction).warning = false;
      _context.State(direction).error = false;
    }
    _initialized = Open();
  }
  return _initialized ? 0 : -1;
}

int32_t AudioDevicePlatform::Terminate() {
  TraceCall(__func__);
  ScopedLock lock(*_controlLock);
  if (!_initialized) return 0;
  // A stream whose thread is stuck fails to stop, and Close then finds that thread too.
  for (const Direction direction : kBothDirections) {
    static_cast<void>(Stream(direction).Stop());  // Close finds what stayed.
  }
  _initialized = !Close();
  return _initialized ? -1 : 0;
}

void AudioDevicePlatform::TerminateForDestruction() {
  _context.trace.Memory("%s destroyed", _description.destructorName);
  static_cast<void>(Terminate());  // A stuck thread has been traced.
}

bool AudioDevicePlatform::Initialized() const { return ReadFlag(__func__, _initialized); }

// --- Listing and selecting devices ---

int16_t AudioDevicePlatform::PlayoutDevices() { return Speaker(__func__).Devices(); }

int32_t AudioDevicePlatform::PlayoutDeviceName(uint16_t index, char* name, char* guid) {
  TraceIndexCall(__func__, index);
  return DeviceName(kPlayout, index, name, guid);
}

int32_t AudioDevicePlatform::SetPlayoutDevice(WindowsDeviceType device) {
  TraceDefaultDeviceCall(__func__, device);
  return SelectDefault(kPlayout, device);
}

int32_t AudioDevicePlatform::SetPlayoutDevice(uint16_t index) {
  TraceIndexCall(__func__, index);
  return SelectIndex(kPlayout, index);
}

int16_t AudioDevicePlatform::RecordingDevices() { return Microphone(__func__).Devices(); }

int32_t AudioDevicePlatform::RecordingDeviceName(uint16_t index, char* name, char* guid) {
  TraceIndexCall(__func__, index);
  return DeviceName(kRecording, index, name, guid);
}

int32_t AudioDevicePlatform::SetRecordingDevice(WindowsDeviceType device) {
  TraceDefaultDeviceCall(__func__, device);
  return SelectDefault(kRecording, device);
}

int32_t AudioDevicePlatform::SetRecordingDevice(uint16_t index) {
  TraceIndexCall(__func__, index);
  return SelectIndex(kRecording, index);
}

int32_t AudioDevicePlatform::DeviceName(Direction direction, uint16_t index, char* name,
                                        char* guid) {
  if (name == nullptr) return -1;
  return Endpoint(direction).DeviceName(index, {name, kAudioDeviceNameSize},
                                        {guid, guid == nullptr ? 0 : kAudioDeviceNameSize});
}

int32_t AudioDevicePlatform::SelectDefault(Direction direction, WindowsDeviceType type) {
  ScopedLock lock(*_controlLock);
  return _context.State(direction).initialized ? -1 : Endpoint(direction).SelectDefault(type);
}

int32_t AudioDevicePlatform::SelectIndex(Direction direction, uint16_t index) {
  ScopedLock lock(*_controlLock);
  return _context.State(direction).initialized ? -1 : Endpoint(direction).SelectIndex(index);
}

// --- Streams ---

int32_t AudioDevicePlatform::PlayoutIsAvailable(bool& available) {
  return StreamIsAvailable(__func__, kPlayout, available);
}

int32_t AudioDevicePlatform::InitPlayout() {
  return Control(__func__, kPlayout, &AudioStream::Init);
}

int32_t AudioDevicePlatform::StartPlayout() {
  return Control(__func__, kPlayout, &AudioStream::Start);
}

int32_t AudioDevicePlatform::StopPlayout() {
  return Control(__func__, kPlayout, &AudioStream::Stop);
}

bool AudioDevicePlatform::PlayoutIsInitialized() const {
  return ReadFlag(__func__, _context.playout.initialized);
}

bool AudioDevicePlatform::Playing() const { return ReadFlag(__func__, _context.playout.running); }

int32_t AudioDevicePlatform::RecordingIsAvailable(bool& available) {
  return StreamIsAvailable(__func__, kRecording, available);
}

int32_t AudioDevicePlatform::InitRecording() {
  return Control(__func__, kRecording, &AudioStream::Init);
}

int32_t AudioDevicePlatform::StartRecording() {
  return Control(__func__, kRecording, &AudioStream::Start);
}

int32_t AudioDevicePlatform::StopRecording() {
  return Control(__func__, kRecording, &AudioStream::Stop);
}

bool AudioDevicePlatform::RecordingIsInitialized() const {
  return ReadFlag(__func__, _context.recording.initialized);
}

bool AudioDevicePlatform::Recording() const {
  return ReadFlag(__func__, _context.recording.running);
}

int32_t AudioDevicePlatform::Control(const char* operation, Direction direction,
                                     int32_t (AudioStream::*step)()) {
  TraceCall(operation);
  ScopedLock lock(*_controlLock);
  return (Stream(direction).*step)();
}

int32_t AudioDevicePlatform::StreamIsAvailable(const char* operation, Direction direction,
                                               bool& available) {
  TraceCall(operation);
  ScopedLock lock(*_controlLock);
  available = Stream(direction).IsAvailable();
  return 0;
}

// --- Volume, mute and boost ---

int32_t AudioDevicePlatform::SetAGC(bool enable) {
  _context.trace.ModuleCall(
      ByDevice("AudioDeviceDummy::SetAGC(enable=%d)", "AudioDeviceWindowsWave::SetAGC(enable=%d)",
               "AudioDeviceWindowsCore::SetAGC(enable=%d)"),
      int{enable});
  if (!_description.supportsAgc) return -1;
  _context.agc = enable;
  return 0;
}

bool AudioDevicePlatform::AGC() const { return ReadFlag(__func__, _context.agc, _levels.agc); }

int32_t AudioDevicePlatform::SetWaveOutVolume(uint16_t volumeLeft, uint16_t volumeRight) {
  _context.trace.ModuleCall(
      ByDevice("AudioDeviceDummy::SetWaveOutVolume(volumeLeft=%u, volumeRight=%u)",
               "AudioDeviceWindowsWave::SetWaveOutVolume(volumeLeft=%u, volumeRight=%u)",
               "AudioDeviceWindowsCore::SetWaveOutVolume(volumeLeft=%u, volumeRight=%u)"),
      volumeLeft, volumeRight);
  return WriteOutputVolume(volumeLeft, volumeRight);
}

int32_t AudioDevicePlatform::WaveOutVolume(uint16_t& volumeLeft, uint16_t& volumeRight) {
  TraceCall(__func__);
  return ReadOutputVolume(volumeLeft, volumeRight);
}

int32_t AudioDevicePlatform::SpeakerIsAvailable(bool& available) {
  return Speaker(__func__).LineIsAvailable(available);
}

int32_t AudioDevicePlatform::InitSpeaker() { return Speaker(__func__).InitLine(); }

bool AudioDevicePlatform::SpeakerIsInitialized() { return Speaker(__func__).LineIsInitialized(); }

int32_t AudioDevicePlatform::SpeakerVolumeIsAvailable(bool& available) {
  return Speaker(__func__).ControlIsAvailable(LineControl::kVolume, available);
}

int32_t AudioDevicePlatform::SetSpeakerVolume(uint32_t volume) {
  _context.trace.ModuleCall(ByDevice("AudioDeviceDummy::SetSpeakerVolume(volume=%u)",
                                     "AudioDeviceWindowsWave::SetSpeakerVolume(volume=%u)",
                                     "AudioDeviceWindowsCore::SetSpeakerVolume(volume=%u)"),
                            volume);
  return Endpoint(kPlayout).SetVolume(volume);
}

int32_t AudioDevicePlatform::SpeakerVolume(uint32_t& volume) {
  return Speaker(__func__).ReadVolume(VolumeProperty::kValue, volume);
}

int32_t AudioDevicePlatform::MaxSpeakerVolume(uint32_t& maxVolume) {
  return Speaker(__func__).ReadVolume(VolumeProperty::kMaximum, maxVolume);
}

int32_t AudioDevicePlatform::MinSpeakerVolume(uint32_t& minVolume) {
  return Speaker(__func__).ReadVolume(VolumeProperty::kMinimum, minVolume);
}

int32_t AudioDevicePlatform::SpeakerVolumeStepSize(uint16_t& stepSize) {
  return ReadStepSize(Speaker(__func__), stepSize);
}

int32_t AudioDevicePlatform::SpeakerMuteIsAvailable(bool& available) {
  return Speaker(__func__).ControlIsAvailable(LineControl::kMute, available);
}

int32_t AudioDevicePlatform::SetSpeakerMute(bool enable) {
  _context.trace.ModuleCall(ByDevice("AudioDeviceDummy::SetSpeakerMute(enable=%u)",
                                     "AudioDeviceWindowsWave::SetSpeakerMute(enable=%u)",
                                     "AudioDeviceWindowsCore::SetSpeakerMute(enable=%u)"),
                            unsigned{enable});
  return SetSwitch(kPlayout, LineControl::kMute, enable);
}

int32_t AudioDevicePlatform::SpeakerMute(bool& enabled) {
  return Speaker(__func__).ReadSwitch(LineControl::kMute, enabled);
}

int32_t AudioDevicePlatform::MicrophoneIsAvailable(bool& available) {
  return Microphone(__func__).LineIsAvailable(available);
}

int32_t AudioDevicePlatform::InitMicrophone() { return Microphone(__func__).InitLine(); }

bool AudioDevicePlatform::MicrophoneIsInitialized() {
  return Microphone(__func__).LineIsInitialized();
}

int32_t AudioDevicePlatform::MicrophoneVolumeIsAvailable(bool& available) {
  return Microphone(__func__).ControlIsAvailable(LineControl::kVolume, available);
}

int32_t AudioDevicePlatform::SetMicrophoneVolume(uint32_t volume) {
  _context.trace.Add(_levels.setMicrophoneVolume,
                     ByDevice("AudioDeviceDummy::SetMicrophoneVolume(volume=%u)",
                              "AudioDeviceWindowsWave::SetMicrophoneVolume(volume=%u)",
                              "AudioDeviceWindowsCore::SetMicrophoneVolume(volume=%u)"),
                     volume);
  return Endpoint(kRecording).SetVolume(volume);
}

int32_t AudioDevicePlatform::MicrophoneVolume(uint32_t& volume) {
  return Microphone(__func__, _levels.microphoneVolume).ReadVolume(VolumeProperty::kValue, volume);
}

int32_t AudioDevicePlatform::MaxMicrophoneVolume(uint32_t& maxVolume) {
  return Microphone(__func__, _levels.maxMicrophoneVolume)
      .ReadVolume(VolumeProperty::kMaximum, maxVolume);
}

int32_t AudioDevicePlatform::MinMicrophoneVolume(uint32_t& minVolume) {
  return Microphone(__func__, _levels.minMicrophoneVolume)
      .ReadVolume(VolumeProperty::kMinimum, minVolume);
}

int32_t AudioDevicePlatform::MicrophoneVolumeStepSize(uint16_t& stepSize) {
  return ReadStepSize(Microphone(__func__), stepSize);
}

int32_t AudioDevicePlatform::MicrophoneMuteIsAvailable(bool& available) {
  return Microphone(__func__).ControlIsAvailable(LineControl::kMute, available);
}

int32_t AudioDevicePlatform::SetMicrophoneMute(bool enable) {
  _context.trace.ModuleCall(ByDevice("AudioDeviceDummy::SetMicrophoneMute(enable=%u)",
                                     "AudioDeviceWindowsWave::SetMicrophoneMute(enable=%u)",
                                     "AudioDeviceWindowsCore::SetMicrophoneMute(enable=%u)"),
                            unsigned{enable});
  return SetSwitch(kRecording, LineControl::kMute, enable);
}

int32_t AudioDevicePlatform::MicrophoneMute(bool& enabled) {
  return Microphone(__func__).ReadSwitch(LineControl::kMute, enabled);
}

int32_t AudioDevicePlatform::MicrophoneBoostIsAvailable(bool& available) {
  return Microphone(__func__).ControlIsAvailable(LineControl::kBoost, available);
}

int32_t AudioDevicePlatform::SetMicrophoneBoost(bool enable) {
  _context.trace.ModuleCall(ByDevice("AudioDeviceDummy::SetMicrophoneBoost(enable=%u)",
                                     "AudioDeviceWindowsWave::SetMicrophoneBoost(enable=%u)",
                                     "AudioDeviceWindowsCore::SetMicrophoneBoost(enable=%u)"),
                            unsigned{enable});
  return SetSwitch(kRecording, LineControl::kBoost, enable);
}

int32_t AudioDevicePlatform::MicrophoneBoost(bool& enabled) {
  return Microphone(__func__).ReadSwitch(LineControl::kBoost, enabled);
}

int32_t AudioDevicePlatform::SetSwitch(Direction direction, LineControl control, bool enable) {
  return Endpoint(direction).SetSwitch(control, enable);
}

// --- Channels, delay and load ---

int32_t AudioDevicePlatform::StereoPlayoutIsAvailable(bool& available) {
  TraceCall(__func__);
  available = _description.supportsStereo;
  return 0;
}

int32_t AudioDevicePlatform::SetStereoPlayout(bool enable) {
  _context.trace.ModuleCall(ByDevice("AudioDeviceDummy::SetStereoPlayout(enable=%u)",
                                     "AudioDeviceWindowsWave::SetStereoPlayout(enable=%u)",
                                     "AudioDeviceWindowsCore::SetStereoPlayout(enable=%u)"),
                            unsigned{enable});
  return SetStereo(kPlayout, enable);
}

int32_t AudioDevicePlatform::StereoPlayout(bool& enabled) {
  TraceCall(__func__);
  enabled = _context.playout.channels == 2;
  return 0;
}

int32_t AudioDevicePlatform::PlayoutDelay(uint16_t& delayMS) {
  TraceCall(__func__, _levels.delays);
  delayMS = static_cast<uint16_t>(_context.playout.delayMs);
  return 0;
}

int32_t AudioDevicePlatform::StereoRecordingIsAvailable(bool& available) {
  TraceCall(__func__);
  available = _description.supportsStereo;
  return 0;
}

int32_t AudioDevicePlatform::SetStereoRecording(bool enable) {
  _context.trace.ModuleCall(ByDevice("AudioDeviceDummy::SetStereoRecording(enable=%u)",
                                     "AudioDeviceWindowsWave::SetStereoRecording(enable=%u)",
                                     "AudioDeviceWindowsCore::SetStereoRecording(enable=%u)"),
                            unsigned{enable});
  return SetStereo(kRecording, enable);
}

int32_t AudioDevicePlatform::StereoRecording(bool& enabled) {
  TraceCall(__func__);
  enabled = _context.recording.channels == 2;
  return 0;
}

int32_t AudioDevicePlatform::RecordingDelay(uint16_t& delayMS) {
  TraceCall(__func__, _levels.delays);
  delayMS = static_cast<uint16_t>(_context.recording.delayMs);
  return 0;
}

int32_t AudioDevicePlatform::SetStereo(Direction direction, bool enable) {
  if (enable && !_description.supportsStereo) return -1;
  const uint8_t channels = enable ? 2 : 1;
  ScopedLock lock(*_context.lock);
  _context.State(direction).channels = channels;
  PreferChannels(direction, channels);
  return 0;
}

int32_t AudioDevicePlatform::SetPlayoutBuffer(BufferType type, uint16_t sizeMS) {
  _context.trace.ModuleCall(
      ByDevice("AudioDeviceDummy::SetPlayoutBuffer(type=%d, sizeMS=%u)",
               "AudioDeviceWindowsWave::SetPlayoutBuffer(type=%d, sizeMS=%u)",
               "AudioDeviceWindowsCore::SetPlayoutBuffer(type=%d, sizeMS=%u)"),
      type, sizeMS);
  ScopedLock lock(*_context.lock);
  WriteBufferPolicy(type, sizeMS);
  return 0;
}

int32_t AudioDevicePlatform::PlayoutBuffer(BufferType& type, uint16_t& sizeMS) {
  TraceCall(__func__, _levels.playoutBuffer);
  ScopedLock lock(*_context.lock);
  ReadBufferPolicy(type, sizeMS);
  return 0;
}

void AudioDevicePlatform::ReadBufferPolicy(BufferType& type, uint16_t& sizeMs) const {
  type = AudioDeviceModule::kAdaptiveBufferSize;
  sizeMs = 0;
}

int32_t AudioDevicePlatform::CPULoad(uint16_t& load) {
  TraceCall(__func__);
  load = LoadPercent();
  return 0;
}

// --- Handset operations ---

int32_t AudioDevicePlatform::SetRecordingSampleRate(uint32_t /*samplesPerSec*/) {
  return NotSupported("Set recording sample rate");
}

int32_t AudioDevicePlatform::SetPlayoutSampleRate(uint32_t /*samplesPerSec*/) {
  return NotSupported("Set playout sample rate");
}

int32_t AudioDevicePlatform::SetLoudspeakerStatus(bool /*enable*/) {
  return NotSupported("Set loudspeaker status");
}

int32_t AudioDevicePlatform::GetLoudspeakerStatus(bool& /*enabled*/) {
  return NotSupported("Get loudspeaker status");
}

int32_t AudioDevicePlatform::ResetAudioDevice() { return NotSupported("Reset audio device"); }

// --- Health flags ---

bool AudioDevicePlatform::PlayoutWarning() const {
  return ReadFlag(__func__, _context.playout.warning, _levels.health);
}

void AudioDevicePlatform::ClearPlayoutWarning() { ClearFlag(__func__, _context.playout.warning); }

bool AudioDevicePlatform::PlayoutError() const {
  return ReadFlag(__func__, _context.playout.error, _levels.health);
}

void AudioDevicePlatform::ClearPlayoutError() { ClearFlag(__func__, _context.playout.error); }

bool AudioDevicePlatform::RecordingWarning() const {
  return ReadFlag(__func__, _context.recording.warning, _levels.health);
}

void AudioDevicePlatform::ClearRecordingWarning() {
  ClearFlag(__func__, _context.recording.warning);
}

bool AudioDevicePlatform::RecordingError() const {
  return ReadFlag(__func__, _context.recording.error, _levels.health);
}

void AudioDevicePlatform::ClearRecordingError() { ClearFlag(__func__, _context.recording.error); }

// --- Tracing the calls ---

void AudioDevicePlatform::TraceCall(const char* operation, TraceLevel level) const {
  _context.trace.Add(level, "kavrel::%s::%s", _description.className, operation);
}

void AudioDevicePlatform::TraceIndexCall(const char* operation, uint16_t index) const {
  _context.trace.ModuleCall("%s::%s(index=%u)", _description.className, operation, index);
}

void AudioDevicePlatform::TraceDefaultDeviceCall(const char* operation,
                                                 WindowsDeviceType device) const {
  const char* deviceName = device == AudioDeviceModule::kDefaultDevice
                               ? "kDefaultDevice"
                               : "kDefaultCommunicationDevice";
  _context.trace.Add(_levels.selectDefault, "%s::%s(%s)", _description.className, operation,
                     deviceName);
}

const char* AudioDevicePlatform::ByDevice(const char* dummy, const char* wave,
                                          const char* core) const {
  switch (_description.layer) {
    case AudioDeviceModule::kDummyAudio: return dummy;
    case AudioDeviceModule::kWindowsWaveAudio: return wave;
    default: return core;
  }
}

AudioEndpoint& AudioDevicePlatform::Speaker(const char* operation, TraceLevel level) {
  TraceCall(operation, level);
  return Endpoint(kPlayout);
}

AudioEndpoint& AudioDevicePlatform::Microphone(const char* operation, TraceLevel level) {
  TraceCall(operation, level);
  return Endpoint(kRecording);
}

bool AudioDevicePlatform::ReadFlag(const char* operation, const std::atomic<bool>& flag,
                                   TraceLevel level) const {
  TraceCall(operation, level);
  return flag;
}

void AudioDevicePlatform::ClearFlag(const char* operation, std::atomic<bool>& flag) const {
  TraceCall(operation, _levels.health);
  flag = false;
}

}  // namespace kavrel
