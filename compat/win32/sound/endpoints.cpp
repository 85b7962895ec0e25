// Core Audio's view of the card's endpoints and their volumes.
#include <audiopolicy.h>
#include <endpointvolume.h>

#include "sound/com.h"

namespace win32 {
namespace {

// The cast makes the value negative, which is how an HRESULT shows failure.
constexpr auto kNotFound = static_cast<HRESULT>(0x80070490);
// Steps are numbered 0 to 64, so there are 64 intervals between them.
constexpr UINT kVolumeSteps = 65;

// CopyName keeps the last element for the terminator, and the extra one here means no text is cut.
// The caller frees the string with CoTaskMemFree, or PropVariantClear if it is in a PROPVARIANT.
LPWSTR NewString(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  CopyName({copy, text.size() + 1}, text);
  return copy;
}

DWORD StateOf(const SoundEndpoint& endpoint) {
  return endpoint.unplugged ? DEVICE_STATE_UNPLUGGED : DEVICE_STATE_ACTIVE;
}

HRESULT SetLevel(float& volume, float level) {
  // Written so that NaN, which fails both comparisons, is refused too. A refused level leaves the
  // old volume in place.
  return level >= 0 && level <= 1 ? Answer(&volume, level) : E_INVALIDARG;
}

// Looks its endpoint up by index on each call rather than keeping a pointer. An object therefore
// works again once its endpoint is plugged back in, and if the test rearranges the list it speaks
// for whatever is now at that index.
template <typename Interface>
class EndpointObject : public ComObject<Interface> {
 public:
  explicit EndpointObject(EndpointRef ref) : _ref(ref) {}

 protected:
  template <typename Body>
  HRESULT Call(std::string_view call, Body body) const {
    return OnEndpoint(call, _ref, body);
  }

  /// For what an unplugged endpoint still answers.
  template <typename Body>
  HRESULT Describe(std::string_view call, Body body) const {
    return OnCard(call, [&](Card& card) {
      const SoundEndpoint* endpoint = card.Find(_ref);
      // Fails only if the index no longer exists. Being unplugged is no obstacle here, unlike in
      // Call.
      return endpoint ? body(*endpoint) : kNotFound;
    });
  }

  const EndpointRef _ref;
};

struct EndpointVolume : EndpointObject<IAudioEndpointVolume> {
  using EndpointObject::EndpointObject;

  HRESULT SetMasterVolumeLevelScalar(float level, const GUID*) override {
    // Writes straight into the card's setup, so a test sees the new level through
    // SoundCard::State.
    return Call("IAudioEndpointVolume::SetMasterVolumeLevelScalar",
                [&](auto& e) { return SetLevel(e.volume, level); });
  }
  HRESULT GetMasterVolumeLevelScalar(float* level) override {
    return Call("IAudioEndpointVolume::GetMasterVolumeLevelScalar",
                [&](auto& e) { return Answer(level, e.volume); });
  }
  HRESULT SetMute(BOOL mute, const GUID*) override {
    return Call("IAudioEndpointVolume::SetMute", [&](auto& e) { return Answer(&e.muted, mute); });
  }
  HRESULT GetMute(BOOL* mute) override {
    return Call("IAudioEndpointVolume::GetMute", [&](auto& e) { return Answer(mute, e.muted); });
  }
  HRESULT QueryHardwareSupport(DWORD* support) override {
    return Call("IAudioEndpointVolume::QueryHardwareSupport", [&](auto&) {
      return Answer(support, ENDPOINT_HARDWARE_SUPPORT_VOLUME | ENDPOINT_HARDWARE_SUPPORT_MUTE);
    });
  }
  HRESULT GetChannelCount(UINT* channels) override {
    return Call("IAudioEndpointVolume::GetChannelCount",
                [&](auto& e) { return Answer(channels, e.formats.at(0).channels); });
  }
  // The lowest level is 64 intervals of 1.5 dB below 0, that is -96 dB. It and the step are stored
  // before the endpoint is checked, so they are set even if the call fails.
  HRESULT GetVolumeRange(float* minDb, float* maxDb, float* stepDb) override {
    *stepDb = 1.5F;
    *minDb = -*stepDb * (kVolumeSteps - 1);
    return Call("IAudioEndpointVolume::GetVolumeRange", [&](auto&) { return Answer(maxDb, 0); });
  }
  HRESULT GetVolumeStepInfo(UINT* step, UINT* steps) override {
    *steps = kVolumeSteps;
    // The conversion to an integer rounds down: a volume of 0.5 is step 32, 0.99 is step 63, and
    // only full volume reaches 64.
    return Call("IAudioEndpointVolume::GetVolumeStepInfo",
                [&](auto& e) { return Answer(step, e.volume * (kVolumeSteps - 1)); });
  }
};

// The session's volume is kept apart from the endpoint's, so setting one leaves the other as it
// was.
struct SessionVolume : EndpointObject<ISimpleAudioVolume> {
  using EndpointObject::EndpointObject;

  HRESULT SetMasterVolume(float level, const GUID*) override {
    return Call("ISimpleAudioVolume::SetMasterVolume",
                [&](auto& e) { return SetLevel(e.sessionVolume, level); });
  }
  HRESULT GetMasterVolume(float* level) override {
    return Call("ISimpleAudioVolume::GetMasterVolume",
                [&](auto& e) { return Answer(level, e.sessionVolume); });
  }
};

struct SessionManager : EndpointObject<IAudioSessionManager> {
  using EndpointObject::EndpointObject;

  HRESULT GetSimpleAudioVolume(const GUID*, DWORD, ISimpleAudioVolume** volume) override {
    // The session GUID is ignored, so all sessions on an endpoint share one volume.
    return Call("IAudioSessionManager::GetSimpleAudioVolume",
                [&](auto&) { return Answer(volume, new SessionVolume(_ref)); });
  }
};

struct PropertyStore : EndpointObject<IPropertyStore> {
  using EndpointObject::EndpointObject;

  // Answers with the name whatever key is asked for. An endpoint without a name gives an empty
  // value and still succeeds, so callers must look at the type before using the string.
  HRESULT GetValue(const PROPERTYKEY&, PROPVARIANT* value) override {
    return Describe("IPropertyStore::GetValue", [&](auto& e) {
      return Answer(value,
                    e.name.empty() ? PROPVARIANT{} : PROPVARIANT{VT_LPWSTR, NewString(e.name)});
    });
  }
};

struct Device : EndpointObject<IMMDevice> {
  using EndpointObject::EndpointObject;

  HRESULT Activate(REFIID type, DWORD, PROPVARIANT*, void** object) override {
    // The new objects are made while the card's mutex is held, so their constructors must not take
    // it. Each call gives a separate object that needs its own Release.
    return Call("IMMDevice::Activate", [&](auto&) {
      if (type == typeid(IAudioClient)) return Answer(object, NewAudioClient(_ref));
      if (type == typeid(IAudioEndpointVolume)) return Answer(object, new EndpointVolume(_ref));
      if (type == typeid(IAudioSessionManager)) return Answer(object, new SessionManager(_ref));
      return E_NOINTERFACE;
    });
  }
  HRESULT OpenPropertyStore(DWORD, IPropertyStore** store) override {
    return Describe("IMMDevice::OpenPropertyStore",
                    [&](auto&) { return Answer(store, new PropertyStore(_ref)); });
  }
  HRESULT GetId(LPWSTR* id) override {
    return Describe("IMMDevice::GetId", [&](auto& e) { return Answer(id, NewString(e.id)); });
  }
  HRESULT GetState(DWORD* state) override {
    return Describe("IMMDevice::GetState", [&](auto& e) { return Answer(state, StateOf(e)); });
  }
};

// A snapshot of the endpoints that matched when it was made. The members do not change after that,
// so its methods need no lock, but a device it hands out may have been unplugged since.
struct DeviceCollection : ComObject<IMMDeviceCollection> {
  HRESULT GetCount(UINT* count) override {
    return MustFail("IMMDeviceCollection::GetCount") ? E_FAIL : Answer(count, members.size());
  }
  HRESULT Item(UINT index, IMMDevice** device) override {
    if (MustFail("IMMDeviceCollection::Item")) return E_FAIL;
    return index < members.size() ? Answer(device, new Device(members[index])) : E_INVALIDARG;
  }

  std::vector<EndpointRef> members;
};

struct DeviceEnumerator : ComObject<IMMDeviceEnumerator> {
  // Anything other than eRender counts as capture, eAll included.
  static Flow FlowOf(EDataFlow flow) { return flow == eRender ? Flow::kRender : Flow::kCapture; }

  HRESULT EnumAudioEndpoints(EDataFlow flow, DWORD states, IMMDeviceCollection** devices) override {
    return OnCard("IMMDeviceEnumerator::EnumAudioEndpoints", [&](Card& card) {
      auto* collection = new DeviceCollection;
      const auto& endpoints = card.Endpoints(FlowOf(flow));
      for (size_t index = 0; index < endpoints.size(); ++index) {
        // Stores the index in the card's full list, not the place in the collection. If endpoint 0
        // is unplugged and only active ones are wanted, Item(0) is endpoint 1.
        if (StateOf(endpoints[index]) & states)
          collection->members.push_back({FlowOf(flow), index});
      }
      return Answer(devices, collection);
    });
  }
  HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** device) override {
    return OnCard("IMMDeviceEnumerator::GetDefaultAudioEndpoint", [&](Card& card) {
      // Only eCommunications is treated specially; the other roles share one default. With every
      // endpoint unplugged there is none, and the caller gets kNotFound.
      const auto ref = card.Default(FlowOf(flow), role == eCommunications);
      return ref ? Answer(device, new Device(*ref)) : kNotFound;
    });
  }
};

}  // namespace

IMMDeviceEnumerator* NewDeviceEnumerator() { return new DeviceEnumerator; }

}  // namespace win32
