// What the stand-in's COM objects have in common.
#pragma once

#include <audioclient.h>
#include <mmdeviceapi.h>

#include "kernel/faults.h"
#include "sound/card.h"

namespace win32 {

/// Adds to OpenComCount.
void CountCom(int change);

template <typename Interface>
class ComObject : public Interface {
 public:
  ComObject() { CountCom(1); }
  ULONG Release() final {
    delete this;
    return 0;
  }

 protected:
  ~ComObject() override { CountCom(-1); }
};

/// Runs a method's body under the card's mutex, unless the call must fail.
template <typename Body>
HRESULT OnCard(std::string_view call, Body body) {
  if (MustFail(call)) return E_FAIL;
  const std::lock_guard lock(TheCard().mutex);
  return body(TheCard());
}

/// The same for a method that needs its endpoint to be plugged in.
template <typename Body>
HRESULT OnEndpoint(std::string_view call, EndpointRef ref, Body body) {
  return OnCard(call, [&](Card& card) -> HRESULT {
    SoundEndpoint* endpoint = card.Find(ref);
    return endpoint && !endpoint->unplugged ? body(*endpoint) : AUDCLNT_E_DEVICE_INVALIDATED;
  });
}

/// Stores a method's result and succeeds.
template <typename T, typename Value>
HRESULT Answer(T* result, Value value) {
  *result = static_cast<T>(value);
  return S_OK;
}

IMMDeviceEnumerator* NewDeviceEnumerator();
IAudioClient* NewAudioClient(EndpointRef endpoint);

}  // namespace win32
