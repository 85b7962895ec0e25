// The Wave devices of one direction, the choice among them, and the mixer line of the chosen one.
#pragma once

#include <atomic>
#include <optional>

#include "audio_device/audio_endpoint.h"
#include "audio_device/windows/mixer/audio_mixer_manager.h"
#include "audio_device/windows/wave_port.h"

namespace kavrel {

/// The device lock guards the selection; the mixer line has a lock of its own.
class WaveEndpoint final : public AudioEndpoint {
 public:
  WaveEndpoint(DeviceContext& context, Direction direction, MixerLine& line);

  /// These four are called under the device lock.
  const std::optional<WaveSelection>& Selection() const { return _selection; }
  void Deselect() { _selection.reset(); }
  void TraceDevices() const;
  /// For the microphone, whose range the engine asks for with every block and even while the line
  /// is closed.
  [[nodiscard]] int32_t RememberVolumeRange();

  [[nodiscard]] int16_t Devices() override;
  [[nodiscard]] int32_t DeviceName(uint16_t index, std::span<char> name,
                                   std::span<char> guid) override;
  [[nodiscard]] int32_t SelectDefault(AudioDeviceModule::WindowsDeviceType type) override;
  [[nodiscard]] int32_t SelectIndex(uint16_t index) override;

  [[nodiscard]] int32_t LineIsAvailable(bool& available) override;
  bool LineIsInitialized() const override { return _line.IsOpen(); }
  [[nodiscard]] int32_t ControlIsAvailable(LineControl control, bool& available) override;
  [[nodiscard]] int32_t SetVolume(uint32_t volume) override { return _line.SetVolume(volume); }
  [[nodiscard]] int32_t ReadVolume(VolumeProperty property, uint32_t& value) override;
  [[nodiscard]] int32_t SetSwitch(LineControl control, bool enable) override {
    return _line.SetSwitch(control, enable);
  }
  [[nodiscard]] int32_t ReadSwitch(LineControl control, bool& enabled) override {
    return _line.ReadSwitch(control, enabled);
  }

 private:
  [[nodiscard]] int32_t OpenLine() override;
  void CopyInstanceId(uint32_t device, std::wstring_view fallback, std::span<char> guid) const;
  void CopyName(std::wstring_view text, std::span<char> target, int traceTag) const;
  void TraceDevice(uint32_t device) const;
  void TraceSupportFlags(uint32_t support) const;

  MixerLine& _line;
  /// Never opened: it serves the calls that take a device's index.
  const WavePort _devices;
  std::optional<WaveSelection> _selection;
  std::atomic<uint32_t> _minVolume = 0;
  std::atomic<uint32_t> _maxVolume = 1;
};

}  // namespace kavrel
