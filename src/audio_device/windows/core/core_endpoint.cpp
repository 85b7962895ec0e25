#include "audio_device/windows/core/core_endpoint.h"

#include <audiopolicy.h>

#include <algorithm>
#include <utility>

#include "audio_device/windows/device_text.h"

namespace kavrel {
namespace {

constexpr uint32_t kMaxVolume = 255;

[[nodiscard]] HRESULT DefaultSessionVolume(IAudioSessionManager& manager,
                                           ComPtr<ISimpleAudioVolume>& volume) {
  return manager.GetSimpleAudioVolume(nullptr, FALSE, volume.Receive());
}

}  // namespace

HRESULT CoreEndpoint::Volume::Read(float& level) const {
  if (session) return session->GetMasterVolume(&level);
  return endpoint ? endpoint->GetMasterVolumeLevelScalar(&level) : E_POINTER;
}

HRESULT CoreEndpoint::Volume::Write(float level) const {
  if (session) return session->SetMasterVolume(level, nullptr);
  return endpoint ? endpoint->SetMasterVolumeLevelScalar(level, nullptr) : E_POINTER;
}

CoreEndpoint::CoreEndpoint(DeviceContext& context, Direction direction,
                           const ComPtr<IMMDeviceEnumerator>& enumerator)
    : AudioEndpoint(context, direction), _list(context.trace, enumerator, direction) {}

void CoreEndpoint::Release() {
  _lineInitialized = false;
  _list.Release();
  _device.Reset();
  ScopedLock lock(*_volumeLock);
  _volume = {};
}

// --- Listing and selecting ---

int16_t CoreEndpoint::Devices() {
  ScopedLock lock(*_context.lock);
  return _list.Refresh();
}

int32_t CoreEndpoint::DeviceName(uint16_t index, std::span<char> name, std::span<char> guid) {
  const bool isDefault = index == kDefaultIndex;
  if (isDefault) {
    _trace.DebugInfo("Default Communication endpoint device will be used");
  }
  ScopedLock lock(*_context.lock);
  if ((isDefault ? 0 : index) >= _list.Refresh()) return -1;
  std::ranges::fill(name, 0);
  std::ranges::fill(guid, 0);
  const ComPtr<IMMDevice> device =
      isDefault ? _list.DefaultDevice(AudioDeviceModule::kDefaultCommunicationDevice)
                : _list.ListedDevice(index);
  if (!device) return -1;
  _list.TraceCall(isDefault ? "_GetDefaultDeviceName" : "_GetListDeviceName");
  CopyName(_list.Name(*device), name);
  if (!guid.empty()) {
    _list.TraceCall(isDefault ? "_GetDefaultDeviceID" : "_GetListDeviceID");
    CopyName(_list.Id(*device), guid);
  }
  return 0;
}

void CoreEndpoint::CopyName(std::wstring_view text, std::span<char> target) const {
  if (!CopyAsUtf8(text, target)) {
    _trace.Error("WideCharToMultiByte(CP_UTF8) failed with error code %d",
                 static_cast<int>(GetLastError()));
  }
}

int32_t CoreEndpoint::SelectDefault(AudioDeviceModule::WindowsDeviceType type) {
  ScopedLock lock(*_context.lock);
  static_cast<void>(_list.Refresh());  // The default is asked for on its own.
  _device = _list.DefaultDevice(type);
  if (!_device) return -1;
  _list.TraceName(*_device);
  _type = type;
  _index.reset();
  return 0;
}

int32_t CoreEndpoint::SelectIndex(uint16_t index) {
  ScopedLock lock(*_context.lock);
  // With no endpoints there is no range to report, and the look-up below fails instead.
  if (const int16_t count = _list.Refresh(); count > 0 && index >= count) {
    return _trace.Fail("device index is out of range [0,%d]", count - 1);
  }
  _device = _list.ListedDevice(index);
  if (!_device) return -1;
  _list.TraceName(*_device);
  _index = index;
  return 0;
}

// --- The line ---

int32_t CoreEndpoint::LineIsAvailable(bool& available) {
  ScopedLock lock(*_context.lock);
  if (!_device) return -1;
  available = true;
  return 0;
}

int32_t CoreEndpoint::OpenLine() {
  if (!_device) return -1;
  // Endpoints come and go and the defaults change, so the selection is looked up afresh.
  if (_index && *_index >= _list.Refresh()) {
    return _trace.Fail("current device selection is invalid => unable to initialize");
  }
  ComPtr<IMMDevice> device = _index ? _list.ListedDevice(*_index) : _list.DefaultDevice(_type);
  if (!device) {
    return _trace.Fail("failed to initialize the %s enpoint device",
                       Word("rendering", "capturing"));
  }
  _device = std::move(device);

  Volume volume;
  if (OpenVolume(volume) == -1) return -1;
  ScopedLock lock(*_volumeLock);
  _volume = std::move(volume);
  _lineInitialized = true;
  return 0;
}

int32_t CoreEndpoint::OpenVolume(Volume& volume) const {
  if (ComFailed(_trace, Activate(*_device, volume.endpoint))) {
    return _trace.Fail("  failed to initialize the %s volume", Word("render endpoint", "capture"));
  }
  if (_direction == Direction::kRecording) return 0;
  ComPtr<IAudioSessionManager> manager;
  if (ComFailed(_trace, Activate(*_device, manager))) {
    return _trace.Fail("  failed to initialize the render manager");
  }
  if (ComFailed(_trace, DefaultSessionVolume(*manager, volume.session))) {
    return _trace.Fail("  failed to initialize the render simple volume");
  }
  return 0;
}

bool CoreEndpoint::LineIsReady() const {
  ScopedLock lock(*_context.lock);
  return _lineInitialized && _device;
}

int32_t CoreEndpoint::ControlIsAvailable(LineControl control, bool& available) {
  if (control == LineControl::kBoost) {
    available = false;
    return 0;
  }
  ScopedLock lock(*_context.lock);
  if (!_device) return -1;
  if (control == LineControl::kVolume) return VolumeIsAvailable(available);
  ComPtr<IAudioEndpointVolume> volume;
  if (ComFailed(_trace, Activate(*_device, volume))) return -1;
  BOOL muted = FALSE;
  available = SUCCEEDED(volume->GetMute(&muted));
  return 0;
}

int32_t CoreEndpoint::VolumeIsAvailable(bool& available) const {
  Volume volume;
  if (_direction == Direction::kPlayout) {
    ComPtr<IAudioSessionManager> manager;
    if (ComFailed(_trace, Activate(*_device, manager)) ||
        ComFailed(_trace, DefaultSessionVolume(*manager, volume.session))) {
      return -1;
    }
  } else if (ComFailed(_trace, Activate(*_device, volume.endpoint))) {
    return -1;
  }
  float level = 0;
  available = SUCCEEDED(volume.Read(level));
  return 0;
}

int32_t CoreEndpoint::SetVolume(uint32_t volume) {
  if (!LineIsReady() || volume > kMaxVolume) return -1;
  ScopedLock lock(*_volumeLock);
  return ComFailed(_trace, _volume.Write(static_cast<float>(volume) / kMaxVolume)) ? -1 : 0;
}

int32_t CoreEndpoint::ReadVolume(VolumeProperty property, uint32_t& value) {
  if (!_lineInitialized) return -1;
  switch (property) {
    case VolumeProperty::kValue: return ReadLevel(value);
    case VolumeProperty::kMaximum: value = kMaxVolume; break;
    case VolumeProperty::kMinimum: value = 0; break;
    case VolumeProperty::kStepSize: value = 1; break;
  }
  return 0;
}

int32_t CoreEndpoint::ReadLevel(uint32_t& value) const {
  if (!LineIsReady()) return -1;
  ScopedLock lock(*_volumeLock);
  float level = 0;
  if (ComFailed(_trace, _volume.Read(level))) return -1;
  value = static_cast<uint32_t>(level * kMaxVolume);
  return 0;
}

ComPtr<IAudioEndpointVolume> CoreEndpoint::MuteControl(LineControl control) const {
  ComPtr<IAudioEndpointVolume> volume;
  if (control == LineControl::kMute && LineIsReady()) {
    ComFailed(_trace, Activate(*_device, volume));
  }
  return volume;
}

int32_t CoreEndpoint::SetSwitch(LineControl control, bool enable) {
  ScopedLock lock(*_context.lock);
  const ComPtr<IAudioEndpointVolume> volume = MuteControl(control);
  return volume && !ComFailed(_trace, volume->SetMute(enable, nullptr)) ? 0 : -1;
}

int32_t CoreEndpoint::ReadSwitch(LineControl control, bool& enabled) {
  ScopedLock lock(*_context.lock);
  const ComPtr<IAudioEndpointVolume> volume = MuteControl(control);
  BOOL muted = FALSE;
  if (!volume || ComFailed(_trace, volume->GetMute(&muted))) return -1;
  enabled = muted == TRUE;
  return 0;
}

}  // namespace kavrel
