// The life cycle of one direction's audio stream: Init opens the selected device, Start sets the
// audio flowing, Stop ends it and closes the device.
#pragma once

#include <cstdint>

#include "audio_device/audio_endpoint.h"
#include "audio_device/device_context.h"

namespace kavrel {

/// The rules that every device shares live here; a device supplies Open, Run and Close. The public
/// calls come one at a time, and without the device lock, since they may wait for an audio thread.
class AudioStream : public DeviceHalf {
 public:
  using DeviceHalf::DeviceHalf;

  /// Tries the selected device, unless it is open already.
  virtual bool IsAvailable();
  [[nodiscard]] int32_t Init();
  [[nodiscard]] int32_t Start();
  [[nodiscard]] int32_t Stop();

 protected:
  /// Each is called only in the state that it leaves, and sets the flags in `_state` itself.
  [[nodiscard]] virtual int32_t Open() = 0;
  [[nodiscard]] virtual int32_t Run() = 0;
  [[nodiscard]] virtual int32_t Close() = 0;

  /// A stream can do without its line's controls, so a failure here is only traced.
  void TryInitLine(AudioEndpoint& endpoint, const char* indent = "") const;
};

}  // namespace kavrel
