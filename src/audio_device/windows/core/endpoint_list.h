// Finds and names the Core Audio endpoints of one direction.
#pragma once

#include <mmdeviceapi.h>

#include <cstdint>
#include <string>

#include "audio_device/device_context.h"
#include "audio_device/windows/core/com.h"

namespace kavrel {

template <typename Interface>
[[nodiscard]] HRESULT Activate(IMMDevice& device, ComPtr<Interface>& result) {
  return device.Activate(__uuidof(Interface), CLSCTX_ALL, nullptr, result.ReceiveUntyped());
}

/// Used under the device lock. Every failure is traced here.
class EndpointList {
 public:
  /// The enumerator may be empty, which makes every look-up fail.
  EndpointList(const Tracer& trace, const ComPtr<IMMDeviceEnumerator>& enumerator,
               Direction direction);

  /// Lists the active endpoints anew. Returns how many there are, or -1.
  [[nodiscard]] int16_t Refresh();
  void Release() { _active.Reset(); }

  /// Both give nothing on failure. The index counts in the list of the last Refresh.
  ComPtr<IMMDevice> ListedDevice(uint16_t index) const;
  ComPtr<IMMDevice> DefaultDevice(AudioDeviceModule::WindowsDeviceType type) const;

  /// Both give "<Device not available>" on failure.
  std::wstring Name(IMMDevice& device) const;
  std::wstring Id(IMMDevice& device) const;
  void TraceName(IMMDevice& device) const;

  /// Describes every endpoint in the trace, whatever its state.
  void TraceAll() const;
  /// Notes one of the device's internal operations.
  void TraceCall(const char* operation) const;

 private:
  [[nodiscard]] bool TraceEndpoint(IMMDevice& device) const;
  [[nodiscard]] bool TraceVolumeSupport(IMMDevice& device) const;

  const Tracer& _trace;
  const ComPtr<IMMDeviceEnumerator>& _enumerator;
  const EDataFlow _flow;
  ComPtr<IMMDeviceCollection> _active;
};

}  // namespace kavrel
