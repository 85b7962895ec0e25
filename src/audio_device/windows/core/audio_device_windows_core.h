// The platform device for Windows Core Audio (Windows Vista and later), in shared mode.
#pragma once

#include <cstdint>

#include "audio_device/audio_device_platform.h"
#include "audio_device/windows/core/core_capture.h"
#include "audio_device/windows/core/core_endpoint.h"
#include "audio_device/windows/core/core_render.h"

namespace kavrel {

/// Create and destroy it on the same thread, which it keeps in COM's multithreaded apartment.
class AudioDeviceWindowsCore final : public AudioDevicePlatform {
 public:
  /// True if the system has Core Audio and every active endpoint can be opened, of which there may
  /// be none.
  static bool CoreAudioIsSupported();

  explicit AudioDeviceWindowsCore(int32_t id);
  ~AudioDeviceWindowsCore() override;

 private:
  AudioEndpoint& Endpoint(Direction direction) override;
  CoreStream& Stream(Direction direction) override;
  uint32_t FixedSampleRate() const override { return 0; }
  [[nodiscard]] bool Open() override;
  [[nodiscard]] bool Close() override;
  void PreferChannels(Direction direction, uint8_t channels) override;
  uint16_t LoadPercent() const override { return _session.load.Percent(); }
  void WriteBufferPolicy(BufferType type, uint16_t sizeMs) override;
  void ReadBufferPolicy(BufferType& type, uint16_t& sizeMs) const override;

  bool EveryEndpointWorks(Direction direction);

  /// Each member uses those above it. The capture thread also reads the render stream's clock.
  CoreSession _session;
  const ComApartment _apartment;
  ComPtr<IMMDeviceEnumerator> _enumerator;
  CoreEndpoint _speaker;
  CoreEndpoint _microphone;
  CoreRender _render;
  CoreCapture _capture;

  /// Only reported back: the endpoint decides how much is buffered.
  BufferType _bufferType = AudioDeviceModule::kAdaptiveBufferSize;
  uint16_t _fixedBufferMs = 80;
};

}  // namespace kavrel
