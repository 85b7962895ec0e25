// The waveIn and waveOut calls are twins. This says each of them once, for either direction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audio_device/device_context.h"
#include "audio_device/windows/pcm_format.h"

namespace kavrel {

/// The one rate at which Wave devices are opened.
inline constexpr uint32_t kWaveRateHz = 48000;

/// A Wave device by its index, or else one of the system's defaults.
struct WaveSelection {
  std::optional<uint16_t> index;
  AudioDeviceModule::WindowsDeviceType type = AudioDeviceModule::kDefaultDevice;
};

struct WaveCapabilities {
  uint16_t manufacturerId = 0;
  uint16_t productId = 0;
  uint32_t driverVersion = 0;
  std::wstring productName;
  uint32_t formats = 0;
  uint16_t channels = 0;
  /// WAVECAPS_ bits; output devices only.
  uint32_t support = 0;
};

/// The Wave devices of one direction, and the handle of the one that is open.
class WavePort {
 public:
  WavePort(const Tracer& trace, Direction direction) : _trace(trace), _direction(direction) {}
  WavePort(const WavePort&) = delete;
  WavePort& operator=(const WavePort&) = delete;
  ~WavePort() { Close(); }

  /// "waveOut" or "waveIn".
  const char* Prefix() const { return Pick(_direction, "waveOut", "waveIn"); }
  /// On failure traces "<prefix><call> failed (err=N)" and the system's text, and returns false.
  /// With `index`, the call is shown as "<call>(<index>)".
  bool Check(MMRESULT result, TraceLevel level, const char* call) const;
  bool Check(MMRESULT result, TraceLevel level, const char* call, size_t index) const;

  uint32_t DeviceCount() const;
  [[nodiscard]] MMRESULT ReadCapabilities(UINT_PTR device, WaveCapabilities& capabilities) const;
  [[nodiscard]] MMRESULT SendMessageToDriver(uint32_t device, UINT message, void* data,
                                             DWORD_PTR size) const;

  /// Opens without a callback. With `queryFirst` the driver is asked about the format beforehand.
  [[nodiscard]] MMRESULT Open(const WaveSelection& selection, uint8_t channels, bool queryFirst);
  void Close();
  bool IsOpen() const { return _out != nullptr || _in != nullptr; }

  /// On the open device.
  [[nodiscard]] MMRESULT ReadCapabilities(WaveCapabilities& capabilities) const;
  [[nodiscard]] MMRESULT ReadDeviceId(UINT& id) const;
  [[nodiscard]] MMRESULT ReadMixerId(UINT& id) const;
  /// In frames. Leaves `position` alone on failure.
  [[nodiscard]] MMRESULT ReadPosition(uint32_t& position) const;
  [[nodiscard]] MMRESULT Prepare(WAVEHDR& header) const;
  [[nodiscard]] MMRESULT Unprepare(WAVEHDR& header) const;
  [[nodiscard]] MMRESULT Reset() const;

  /// For the calls that only one direction has.
  HWAVEOUT Out() const { return _out; }
  HWAVEIN In() const { return _in; }

 private:
  bool IsOutput() const { return _direction == Direction::kPlayout; }
  UINT_PTR Handle() const;
  [[nodiscard]] MMRESULT Query(UINT device, const WAVEFORMATEX& format, DWORD flags) const;
  [[nodiscard]] MMRESULT OpenDevice(UINT device, const WAVEFORMATEX& format, DWORD flags);
  [[nodiscard]] MMRESULT OpenCommunicationDevice(const WAVEFORMATEX& format);
  [[nodiscard]] MMRESULT CloseDevice() const;

  const Tracer& _trace;
  const Direction _direction;
  HWAVEOUT _out = nullptr;
  HWAVEIN _in = nullptr;
};

}  // namespace kavrel
