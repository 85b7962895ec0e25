#include "audio_device/windows/wave/wave_endpoint.h"

#include <algorithm>
#include <vector>

#include "audio_device/windows/device_text.h"

namespace kavrel {
namespace {

// The driver messages that give the ID which Core Audio uses for the same device. Only the driver
// kit's headers declare them.
constexpr UINT kQueryInstanceId = 2065;
constexpr UINT kQueryInstanceIdSize = 2066;

constexpr char kRule[] = "===============================================================";

}  // namespace

WaveEndpoint::WaveEndpoint(DeviceContext& context, Direction direction, MixerLine& line)
    : AudioEndpoint(context, direction), _line(line), _devices(context.trace, direction) {}

// --- Listing and selecting ---

int16_t WaveEndpoint::Devices() { return static_cast<int16_t>(_devices.DeviceCount()); }

int32_t WaveEndpoint::DeviceName(uint16_t index, std::span<char> name, std::span<char> guid) {
  const uint32_t device = index == kDefaultIndex ? 0 : index;
  if (device >= _devices.DeviceCount()) return -1;
  std::ranges::fill(name, 0);
  std::ranges::fill(guid, 0);
  WaveCapabilities capabilities;
  if (!_devices.Check(_devices.ReadCapabilities(device, capabilities), kTraceWarning,
                      "GetDevCapsW()")) {
    return -1;
  }
  CopyName(capabilities.productName, name, 1);
  if (!guid.empty()) {
    CopyInstanceId(device, capabilities.productName, guid);
  }
  return 0;
}

// Drivers before Windows Vista have no such ID.
void WaveEndpoint::CopyInstanceId(uint32_t device, std::wstring_view fallback,
                                  std::span<char> guid) const {
  // Some drivers write 32 bits here and some a whole pointer's worth.
  DWORD_PTR bytes = 0;
  if (!_devices.Check(_devices.SendMessageToDriver(device, kQueryInstanceIdSize, &bytes, 0),
                      kTraceDebugInfo, "Message(DRV_QUERYFUNCTIONINSTANCEIDSIZE)")) {
    CopyName(fallback, guid, 2);
    return;
  }
  std::vector<WCHAR> id(bytes / sizeof(WCHAR) + 1);
  if (!_devices.Check(_devices.SendMessageToDriver(device, kQueryInstanceId, id.data(), bytes),
                      kTraceDebugInfo, "Message(DRV_QUERYFUNCTIONINSTANCEID)")) {
    CopyName(fallback, guid, 3);
    return;
  }
  CopyName(FieldText(id), guid, 4);
}

void WaveEndpoint::CopyName(std::wstring_view text, std::span<char> target, int traceTag) const {
  if (!CopyAsUtf8(text, target)) {
    _trace.Error("WideCharToMultiByte(CP_UTF8) failed with error code %d - %d",
                 static_cast<int>(GetLastError()), traceTag);
  }
}

int32_t WaveEndpoint::SelectDefault(AudioDeviceModule::WindowsDeviceType type) {
  ScopedLock lock(*_context.lock);
  _selection = WaveSelection{.index = std::nullopt, .type = type};
  return 0;
}

int32_t WaveEndpoint::SelectIndex(uint16_t index) {
  const uint32_t count = _devices.DeviceCount();
  _trace.DebugInfo("number of availiable waveform-audio %s devices is %u", Word("output", "input"),
                   count);
  if (index >= count) return _trace.Fail("device index is out of range [0,%u]", count - 1);
  ScopedLock lock(*_context.lock);
  _selection = WaveSelection{.index = index};
  return 0;
}

void WaveEndpoint::TraceDevices() const {
  const uint32_t count = _devices.DeviceCount();
  _trace.DebugInfo("%s", kRule);
  _trace.DebugInfo("#%s devices: %u", Word("output", "input"), count);
  for (uint32_t device = 0; device < count; ++device) {
    TraceDevice(device);
  }
}

void WaveEndpoint::TraceDevice(uint32_t device) const {
  WaveCapabilities caps;
  if (!_devices.Check(_devices.ReadCapabilities(device, caps), kTraceWarning, "GetDevCaps()")) {
    return;
  }
  const auto traceFormat = [&](uint32_t bit, const char* supported, const char* notSupported) {
    if ((caps.formats & bit) != 0) {
      _trace.DebugInfo("%s", supported);
    } else {
      _trace.Warning("%s", notSupported);
    }
  };
  _trace.DebugInfo("%s", kRule);
  _trace.DebugInfo("Device ID %u:", device);
  _trace.DebugInfo("manufacturer ID      : %u", caps.manufacturerId);
  _trace.DebugInfo("product ID           : %u", caps.productId);
  _trace.DebugInfo("version of driver    : %u.%u", (caps.driverVersion >> 8) & 0xFF,
                   caps.driverVersion & 0xFF);
  _trace.DebugInfo("product name         : %s", ToUtf8(caps.productName).c_str());
  _trace.DebugInfo("dwFormats            : 0x%x", caps.formats);
  traceFormat(WAVE_FORMAT_48S16, "  48kHz,stereo,16bit : SUPPORTED",
              " 48kHz,stereo,16bit  : *NOT* SUPPORTED");
  traceFormat(WAVE_FORMAT_48M16, "  48kHz,mono,16bit   : SUPPORTED",
              " 48kHz,mono,16bit    : *NOT* SUPPORTED");
  _trace.DebugInfo("wChannels            : %u", caps.channels);
  if (_direction == Direction::kPlayout) {
    TraceSupportFlags(caps.support);
  }
}

void WaveEndpoint::TraceSupportFlags(uint32_t support) const {
  // From the lowest bit up.
  constexpr const char* kNames[] = {"(PITCH)",    "(PLAYBACKRATE)", "(VOLUME)",
                                    "(LRVOLUME)", "(SYNC)",         "(SAMPLEACCURATE)"};
  std::string names;
  for (size_t bit = 0; bit < std::size(kNames); ++bit) {
    if (((support >> bit) & 1) != 0) {
      names += kNames[bit];
    }
  }
  _trace.DebugInfo("support flags        : 0x%x %s", support, names.c_str());
}

// --- The line ---

int32_t WaveEndpoint::OpenLine() {
  if (_line.Enumerate() == -1 || _line.Open(_selection.value_or(WaveSelection{})) != 0) {
    return -1;
  }
  // A volume may be set before recording starts, and is scaled by this range.
  if (_direction == Direction::kRecording) {
    static_cast<void>(RememberVolumeRange());  // Traced; InitRecording reads it again.
  }
  return 0;
}

int32_t WaveEndpoint::LineIsAvailable(bool& available) {
  available = InitLine() == 0;
  if (available) {
    static_cast<void>(_line.Close());  // It was opened just above.
  }
  return 0;
}

int32_t WaveEndpoint::ControlIsAvailable(LineControl control, bool& available) {
  available = false;
  if (InitLine() == 0) {
    static_cast<void>(_line.HasControl(control, available));  // A failure leaves it false.
    static_cast<void>(_line.Close());                         // It was opened just above.
  }
  return 0;
}

int32_t WaveEndpoint::RememberVolumeRange() {
  uint32_t minimum = 0;
  uint32_t maximum = 1;
  // A microphone without a volume control records all the same.
  bool hasVolume = true;
  // Without an open line it stays true, and the reads below fail with their texts.
  static_cast<void>(_line.HasControl(LineControl::kVolume, hasVolume));
  if (hasVolume && _line.ReadVolume(VolumeProperty::kMaximum, maximum) == -1) {
    return _trace.Fail("  unable to retrieve max microphone volume");
  }
  if (hasVolume && _line.ReadVolume(VolumeProperty::kMinimum, minimum) == -1) {
    return _trace.Fail("  unable to retrieve min microphone volume");
  }
  _minVolume = minimum;
  _maxVolume = maximum;
  return 0;
}

int32_t WaveEndpoint::ReadVolume(VolumeProperty property, uint32_t& value) {
  const bool isMicrophone = _direction == Direction::kRecording;
  if (isMicrophone &&
      (property == VolumeProperty::kMaximum || property == VolumeProperty::kMinimum)) {
    value = property == VolumeProperty::kMaximum ? _maxVolume : _minVolume;
    return 0;
  }
  const int32_t result = _line.ReadVolume(property, value);
  if (result == -1 && isMicrophone && property == VolumeProperty::kValue) {
    _trace.Warning("failed to retrive current microphone level");
  }
  return result;
}

}  // namespace kavrel
