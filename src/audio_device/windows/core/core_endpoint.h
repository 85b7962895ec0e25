// The selected Core Audio endpoint of one direction, with its volume and mute. Volumes run from 0
// to 255. The speaker's is that of this process's audio session, so other programs keep theirs;
// the microphone's is that of the endpoint itself.
#pragma once

#include <audioclient.h>
#include <endpointvolume.h>

#include <atomic>
#include <memory>
#include <optional>

#include "audio_device/audio_endpoint.h"
#include "audio_device/windows/core/endpoint_list.h"

namespace kavrel {

/// The device lock guards the selection. `_volumeLock`, taken after it or alone, guards the volume
/// interfaces, so that a slow volume call does not hold up the audio threads.
class CoreEndpoint final : public AudioEndpoint {
 public:
  CoreEndpoint(DeviceContext& context, Direction direction,
               const ComPtr<IMMDeviceEnumerator>& enumerator);

  /// These three are called under the device lock.
  const ComPtr<IMMDevice>& Device() const { return _device; }
  void TraceAll() const { _list.TraceAll(); }
  void Release();

  [[nodiscard]] int16_t Devices() override;
  [[nodiscard]] int32_t DeviceName(uint16_t index, std::span<char> name,
                                   std::span<char> guid) override;
  [[nodiscard]] int32_t SelectDefault(AudioDeviceModule::WindowsDeviceType type) override;
  [[nodiscard]] int32_t SelectIndex(uint16_t index) override;

  [[nodiscard]] int32_t LineIsAvailable(bool& available) override;
  bool LineIsInitialized() const override { return _lineInitialized; }
  [[nodiscard]] int32_t ControlIsAvailable(LineControl control, bool& available) override;
  [[nodiscard]] int32_t SetVolume(uint32_t volume) override;
  [[nodiscard]] int32_t ReadVolume(VolumeProperty property, uint32_t& value) override;
  [[nodiscard]] int32_t SetSwitch(LineControl control, bool enable) override;
  [[nodiscard]] int32_t ReadSwitch(LineControl control, bool& enabled) override;

 private:
  /// The level is that of the session if there is one, else that of the endpoint.
  struct Volume {
    ComPtr<IAudioEndpointVolume> endpoint;
    ComPtr<ISimpleAudioVolume> session;

    [[nodiscard]] HRESULT Read(float& level) const;
    [[nodiscard]] HRESULT Write(float level) const;
  };

  [[nodiscard]] int32_t OpenLine() override;
  [[nodiscard]] int32_t OpenVolume(Volume& volume) const;
  [[nodiscard]] int32_t VolumeIsAvailable(bool& available) const;
  [[nodiscard]] int32_t ReadLevel(uint32_t& value) const;
  bool LineIsReady() const;
  /// Empty unless `control` is the mute of a line that is ready. Called under the device lock.
  ComPtr<IAudioEndpointVolume> MuteControl(LineControl control) const;
  void CopyName(std::wstring_view text, std::span<char> target) const;

  EndpointList _list;
  ComPtr<IMMDevice> _device;
  /// Set when the device was chosen by index, else `_type` holds.
  std::optional<uint16_t> _index;
  AudioDeviceModule::WindowsDeviceType _type = AudioDeviceModule::kDefaultCommunicationDevice;
  std::atomic<bool> _lineInitialized = false;

  const std::unique_ptr<CriticalSection> _volumeLock = CriticalSection::Create();
  Volume _volume;
};

}  // namespace kavrel
