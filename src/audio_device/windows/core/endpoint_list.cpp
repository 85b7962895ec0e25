#include "audio_device/windows/core/endpoint_list.h"

#include <endpointvolume.h>

// Makes the next header define the friendly-name key, which no import library holds.
#include <initguid.h>

#include <functiondiscoverykeys_devpkey.h>

#include "audio_device/windows/device_text.h"

namespace kavrel {
namespace {

constexpr wchar_t kNotAvailable[] = L"<Device not available>";

struct NamedBit {
  DWORD bit;
  const char* name;
};

constexpr NamedBit kStates[] = {{DEVICE_STATE_ACTIVE, "*ACTIVE*"},
                                {DEVICE_STATE_DISABLED, "DISABLED"},
                                {DEVICE_STATE_NOTPRESENT, "NOTPRESENT"},
                                {DEVICE_STATE_UNPLUGGED, "UNPLUGGED"}};

constexpr NamedBit kHardwareSupport[] = {{ENDPOINT_HARDWARE_SUPPORT_VOLUME, "VOLUME"},
                                         {ENDPOINT_HARDWARE_SUPPORT_MUTE, "MUTE"},
                                         {ENDPOINT_HARDWARE_SUPPORT_METER, "METER"}};

struct PropertyValue {
  PropertyValue() { PropVariantInit(&value); }
  PropertyValue(const PropertyValue&) = delete;
  PropertyValue& operator=(const PropertyValue&) = delete;
  ~PropertyValue() { PropVariantClear(&value); }

  PROPVARIANT value;
};

}  // namespace

EndpointList::EndpointList(const Tracer& trace, const ComPtr<IMMDeviceEnumerator>& enumerator,
                           Direction direction)
    : _trace(trace), _enumerator(enumerator), _flow(Pick(direction, eRender, eCapture)) {}

void EndpointList::TraceCall(const char* operation) const {
  _trace.DebugInfo("kavrel::AudioDeviceWindowsCore::%s", operation);
}

int16_t EndpointList::Refresh() {
  TraceCall("_RefreshDeviceList");
  if (!_enumerator || ComFailed(_trace, _enumerator->EnumAudioEndpoints(_flow, DEVICE_STATE_ACTIVE,
                                                                        _active.Receive()))) {
    return -1;
  }
  TraceCall("_DeviceListCount");
  UINT count = 0;
  return ComFailed(_trace, _active->GetCount(&count)) ? int16_t{-1} : static_cast<int16_t>(count);
}

ComPtr<IMMDevice> EndpointList::ListedDevice(uint16_t index) const {
  ComPtr<IMMDevice> device;
  if (_active) {
    ComFailed(_trace, _active->Item(index, device.Receive()));
  }
  return device;
}

ComPtr<IMMDevice> EndpointList::DefaultDevice(AudioDeviceModule::WindowsDeviceType type) const {
  TraceCall("_GetDefaultDevice");
  const ERole role = type == AudioDeviceModule::kDefaultDevice ? eConsole : eCommunications;
  ComPtr<IMMDevice> device;
  if (_enumerator) {
    ComFailed(_trace, _enumerator->GetDefaultAudioEndpoint(_flow, role, device.Receive()));
  }
  return device;
}

std::wstring EndpointList::Name(IMMDevice& device) const {
  TraceCall("_GetDeviceName");
  ComPtr<IPropertyStore> store;
  HRESULT result = device.OpenPropertyStore(STGM_READ, store.Receive());
  if (FAILED(result)) {
    _trace.Error("IMMDevice::OpenPropertyStore failed, hr = 0x%08X", Code(result));
    return kNotAvailable;
  }

  PropertyValue name;
  result = store->GetValue(PKEY_Device_FriendlyName, &name.value);
  if (SUCCEEDED(result) && name.value.vt == VT_LPWSTR && name.value.pwszVal != nullptr) {
    return name.value.pwszVal;
  }
  const char* const wrongValue =
      name.value.vt == VT_EMPTY ? "returned no value" : "returned unexpected type";
  _trace.Error("IPropertyStore::GetValue %s, hr = 0x%08X", FAILED(result) ? "failed" : wrongValue,
               Code(result));
  return kNotAvailable;
}

std::wstring EndpointList::Id(IMMDevice& device) const {
  TraceCall("_GetDeviceID");
  WCHAR* id = nullptr;
  const HRESULT result = device.GetId(&id);
  const TaskMemory<WCHAR> owned(id);
  return SUCCEEDED(result) && id != nullptr ? id : kNotAvailable;
}

void EndpointList::TraceName(IMMDevice& device) const {
  _trace.DebugInfo("friendly name: \"%s\"", ToUtf8(Name(device)).c_str());
}

void EndpointList::TraceAll() const {
  TraceCall("_EnumerateEndpointDevicesAll");
  ComPtr<IMMDeviceCollection> all;
  UINT count = 0;
  if (!_enumerator ||
      ComFailed(_trace,
                _enumerator->EnumAudioEndpoints(_flow, DEVICE_STATEMASK_ALL, all.Receive())) ||
      ComFailed(_trace, all->GetCount(&count))) {
    return;
  }
  _trace.DebugInfo("#%s endpoint devices (counting all): %u",
                   _flow == eRender ? "rendering" : "capturing", count);
  for (UINT i = 0; i < count; ++i) {
    _trace.DebugInfo("Endpoint %u:", i);
    ComPtr<IMMDevice> device;
    if (ComFailed(_trace, all->Item(i, device.Receive())) || !TraceEndpoint(*device)) return;
  }
}

bool EndpointList::TraceEndpoint(IMMDevice& device) const {
  _trace.DebugInfo("ID string    : %s", ToUtf8(Id(device)).c_str());
  TraceName(device);
  DWORD state = 0;
  if (ComFailed(_trace, device.GetState(&state))) return false;
  for (const NamedBit& known : kStates) {
    if ((state & known.bit) != 0) {
      _trace.DebugInfo("state (0x%x)  : %s", static_cast<unsigned>(state), known.name);
    }
  }
  return TraceVolumeSupport(device);
}

bool EndpointList::TraceVolumeSupport(IMMDevice& device) const {
  ComPtr<IAudioEndpointVolume> volume;
  DWORD support = 0;
  if (ComFailed(_trace, Activate(device, volume)) ||
      ComFailed(_trace, volume->QueryHardwareSupport(&support))) {
    return false;
  }
  for (const NamedBit& known : kHardwareSupport) {
    if ((support & known.bit) != 0) {
      _trace.DebugInfo("hwmask (0x%x) : HARDWARE_SUPPORT_%s", static_cast<unsigned>(support),
                       known.name);
    }
  }
  UINT channels = 0;
  if (ComFailed(_trace, volume->GetChannelCount(&channels))) return false;
  _trace.DebugInfo("#channels    : %u", channels);
  if ((support & ENDPOINT_HARDWARE_SUPPORT_VOLUME) == 0) return true;

  float minDb = 0;
  float maxDb = 0;
  float stepDb = 0;
  if (ComFailed(_trace, volume->GetVolumeRange(&minDb, &maxDb, &stepDb))) return false;
  _trace.DebugInfo("volume range : %4.2f (min), %4.2f (max), %4.2f (inc) [dB]", double{minDb},
                   double{maxDb}, double{stepDb});
  _trace.DebugInfo("#intervals   : %d",
                   stepDb > 0 ? static_cast<int>((maxDb - minDb) / stepDb) : 0);
  UINT step = 0;
  UINT steps = 0;
  if (ComFailed(_trace, volume->GetVolumeStepInfo(&step, &steps))) return false;
  _trace.DebugInfo("volume steps : %u (nStep), %u (nStepCount)", step, steps);
  return true;
}

}  // namespace kavrel
