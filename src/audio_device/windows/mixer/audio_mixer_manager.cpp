#include "audio_device/windows/mixer/audio_mixer_manager.h"

#include <algorithm>
#include <string>

#include "audio_device/windows/mixer/mixer_listing.h"

namespace kavrel {

int32_t MixerLine::Enumerate() {
  _trace.DebugInfo("kavrel::AudioMixerManager::%s",
                   Pick(_direction, "EnumerateSpeakers", "EnumerateMicrophones"));
  const UINT mixers = mixerGetNumDevs();
  if (mixers > kMaxMixers) return -1;
  _trace.DebugInfo("#mixer devices: %u", mixers);

  ScopedLock lock(*_lock);
  _lines = {};
  for (UINT mixerId = 0; mixerId < mixers; ++mixerId) {
    _lines[mixerId] = FindLine(_trace, mixerId, _direction);
  }
  if (std::ranges::none_of(_lines, [](const auto& line) { return line.has_value(); })) {
    return _trace.Fail(kTraceWarning, "failed to locate any valid %s line", LowerName());
  }
  return 0;
}

int32_t MixerLine::Open(const WaveSelection& device) {
  const bool speaker = _direction == Direction::kPlayout;
  if (device.index) {
    _trace.DebugInfo(speaker ? "AudioMixerManager::OpenSpeaker(index=%d)"
                             : "AudioMixerManager::OpenMicrophone(index=%d)",
                     static_cast<int>(*device.index));
  } else if (device.type == AudioDeviceModule::kDefaultDevice) {
    _trace.DebugInfo("%s", speaker ? "AudioMixerManager::OpenSpeaker(kDefaultDevice)"
                                   : "AudioMixerManager::OpenMicrophone(kDefaultDevice)");
  } else {
    _trace.DebugInfo("%s", speaker
                               ? "AudioMixerManager::OpenSpeaker(kDefaultCommunicationDevice)"
                               : "AudioMixerManager::OpenMicrophone(kDefaultCommunicationDevice)");
  }

  ScopedLock lock(*_lock);
  _handle.reset();
  const UINT mixerId = MixerOf(device);
  _trace.DebugInfo("specified %s device <=> mixer ID %u", Side(), mixerId);
  if (mixerId >= kMaxMixers || !_lines[mixerId]) {
    return _trace.Fail(kTraceWarning,
                       "it is not possible to control the %s volume for this mixer device",
                       LowerName());
  }

  HMIXER handle = nullptr;
  if (const MMRESULT result = mixerOpen(&handle, mixerId, 0, 0, MIXER_OBJECTF_MIXER);
      result != MMSYSERR_NOERROR) {
    return _trace.Fail(kTraceWarning, "mixerOpen() failed (err=%u)", result);
  }
  _handle.reset(handle);
  _mixerId = mixerId;
  _trace.DebugInfo("the %s mixer device is now open (0x%zx)", Side(),
                   reinterpret_cast<size_t>(handle));
  return 0;
}

// Only an open device can say which mixer is its own. Failing that, the first is the best guess.
UINT MixerLine::MixerOf(const WaveSelection& device) const {
  WavePort port(_trace, _direction);
  const std::string call =
      device.index ? "Open(deviceID=" + std::to_string(*device.index) + ")" : "Open()";
  const MMRESULT opened = port.Open(device, Pick<uint8_t>(_direction, 2, 1), /*queryFirst=*/false);
  if (!port.Check(opened, kTraceWarning, call.c_str())) return 0;

  UINT mixerId = 0;
  if (const MMRESULT result = port.ReadMixerId(mixerId); result != MMSYSERR_NOERROR) {
    _trace.Warning("mixerGetID(MIXER_OBJECTF_HWAVE%s) failed (err=%u)",
                   Pick(_direction, "OUT", "IN"), result);
    return 0;
  }
  return mixerId;
}

int32_t MixerLine::Close() {
  _trace.DebugInfo("kavrel::AudioMixerManager::%s",
                   Pick(_direction, "CloseSpeaker", "CloseMicrophone"));
  ScopedLock lock(*_lock);
  if (!_handle) return -1;
  _lines[_mixerId].reset();
  _handle.reset();
  return 0;
}

bool MixerLine::IsOpen() const {
  _trace.Memory("kavrel::AudioMixerManager::%sIsInitialized", Name());
  ScopedLock lock(*_lock);
  return _handle != nullptr;
}

const LineControls* MixerLine::OpenControls() const {
  const std::optional<LineControls>& line = _lines[_mixerId];
  if (_handle && line) return &*line;
  _trace.Warning("no avaliable %s mixer exists", Side());
  return nullptr;
}

std::optional<DWORD> MixerLine::ControlId(LineControl control) const {
  const LineControls* const controls = OpenControls();
  if (controls == nullptr) return std::nullopt;
  if (const std::optional<DWORD> id = controls->Find(control)) return id;

  switch (control) {
    case LineControl::kVolume:
      _trace.Warning("no volume control exists for this %s line", LowerName());
      break;
    case LineControl::kMute:
      _trace.Warning("it is not possible to mute this %s line", LowerName());
      break;
    case LineControl::kBoost:
      _trace.Warning("no boost control exists for this wave-in line");
      break;
  }
  return std::nullopt;
}

int32_t MixerLine::HasControl(LineControl control, bool& available) const {
  ScopedLock lock(*_lock);
  const LineControls* const controls = OpenControls();
  if (controls == nullptr) return -1;
  available = controls->Find(control).has_value();
  return 0;
}

int32_t MixerLine::SetVolume(uint32_t volume) {
  // The microphone's volume changes too often to be worth a line.
  if (_direction == Direction::kPlayout)
    _trace.DebugInfo("AudioMixerManager::SetSpeakerVolume(volume=%u)", volume);
  ScopedLock lock(*_lock);
  const std::optional<DWORD> id = ControlId(LineControl::kVolume);
  return id && Mixer().SetUnsignedControlValue(*id, volume) ? 0 : -1;
}

int32_t MixerLine::ReadVolume(VolumeProperty property, uint32_t& value) const {
  ScopedLock lock(*_lock);
  const std::optional<DWORD> id = ControlId(LineControl::kVolume);
  if (!id) return -1;
  if (property == VolumeProperty::kValue) {
    const std::optional<uint32_t> volume = Mixer().ReadUnsignedValue(*id);
    if (volume) value = *volume;
    return volume ? 0 : -1;
  }

  const std::optional<MIXERCONTROLW> control = Mixer().ReadControlById(*id);
  if (!control) return -1;
  if (property == VolumeProperty::kStepSize) {
    value = control->Metrics.cSteps;
  } else {
    value = property == VolumeProperty::kMaximum ? control->Bounds.dwMaximum
                                                 : control->Bounds.dwMinimum;
  }
  return 0;
}

int32_t MixerLine::SetSwitch(LineControl control, bool enable) {
  _trace.DebugInfo("AudioMixerManager::Set%s%s(enable=%d)", Name(),
                   control == LineControl::kMute ? "Mute" : "Boost", enable);
  ScopedLock lock(*_lock);
  const std::optional<DWORD> id = ControlId(control);
  return id && Mixer().SetBooleanControlValue(*id, enable) ? 0 : -1;
}

int32_t MixerLine::ReadSwitch(LineControl control, bool& enabled) const {
  ScopedLock lock(*_lock);
  const std::optional<DWORD> id = ControlId(control);
  const std::optional<bool> value = id ? Mixer().ReadBooleanValue(*id) : std::nullopt;
  if (value) enabled = *value;
  return value ? 0 : -1;
}

AudioMixerManager::AudioMixerManager(int32_t id) : _trace(kTraceAudioDevice, id) {
  _trace.Memory("%s constructed", "kavrel::AudioMixerManager::AudioMixerManager");
}

AudioMixerManager::~AudioMixerManager() {
  _trace.Memory("%s destructed", "kavrel::AudioMixerManager::~AudioMixerManager");
}

void AudioMixerManager::EnumerateAll() const {
  _trace.DebugInfo("kavrel::AudioMixerManager::EnumerateAll");
  const UINT mixers = mixerGetNumDevs();
  _trace.DebugInfo("#mixer devices: %u", mixers);
  for (UINT mixerId = 0; mixerId < mixers; ++mixerId) TraceMixer(_trace, mixerId);
}

void AudioMixerManager::Close() {
  _trace.DebugInfo("kavrel::AudioMixerManager::Close");
  static_cast<void>(_speaker.Close());     // A line that is not open needs no closing.
  static_cast<void>(_microphone.Close());  // The same.
}

}  // namespace kavrel
