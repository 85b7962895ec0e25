// One direction of a platform device as the user sees it: the list of devices, the choice among
// them, and the controls of the chosen speaker or microphone line.
#pragma once

#include <cstdint>
#include <span>

#include "audio_device/device_context.h"
#include "orvane/audio_device.h"

namespace kavrel {

enum class LineControl : uint8_t { kVolume, kMute, kBoost };
enum class VolumeProperty : uint8_t { kValue, kMaximum, kMinimum, kStepSize };

/// Results are 0 or -1, and outputs are written only on success. Any thread may call; an
/// implementation takes the locks it needs. The defaults describe a line without controls.
class AudioEndpoint : public DeviceHalf {
 public:
  /// The device index that stands for "the default one" in a name query.
  static constexpr uint16_t kDefaultIndex = 0xFFFF;

  using DeviceHalf::DeviceHalf;

  [[nodiscard]] virtual int16_t Devices() = 0;
  /// `guid` is empty when the caller does not want it.
  [[nodiscard]] virtual int32_t DeviceName(uint16_t index, std::span<char> name,
                                           std::span<char> guid) = 0;
  [[nodiscard]] virtual int32_t SelectDefault(AudioDeviceModule::WindowsDeviceType type) = 0;
  [[nodiscard]] virtual int32_t SelectIndex(uint16_t index) = 0;

  /// Opens the line's controls. Refused while the stream runs.
  [[nodiscard]] int32_t InitLine() {
    ScopedLock lock(*_context.lock);
    return _state.running ? -1 : OpenLine();
  }
  [[nodiscard]] virtual int32_t LineIsAvailable(bool& available) = 0;
  virtual bool LineIsInitialized() const = 0;

  [[nodiscard]] virtual int32_t ControlIsAvailable(LineControl /*control*/, bool& available) {
    available = false;
    return 0;
  }
  [[nodiscard]] virtual int32_t SetVolume(uint32_t /*volume*/) { return -1; }
  [[nodiscard]] virtual int32_t ReadVolume(VolumeProperty /*property*/, uint32_t& /*value*/) {
    return -1;
  }
  /// For the on/off controls: mute and boost.
  [[nodiscard]] virtual int32_t SetSwitch(LineControl /*control*/, bool /*enable*/) { return -1; }
  [[nodiscard]] virtual int32_t ReadSwitch(LineControl /*control*/, bool& /*enabled*/) {
    return -1;
  }

 protected:
  /// Called under the device lock.
  [[nodiscard]] virtual int32_t OpenLine() = 0;
};

}  // namespace kavrel
