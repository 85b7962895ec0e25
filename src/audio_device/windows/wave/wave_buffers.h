// The ring of 10 ms buffers that one direction lends to the Wave driver.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "audio_device/windows/wave_port.h"

namespace kavrel {

inline constexpr uint32_t kWaveFramesPerMs = kWaveRateHz / 1000;
inline constexpr uint32_t kWaveBlockFrames = kWaveFramesPerMs * kDeviceBlockMs;

/// The driver fills in a queued buffer's flags and byte count from its own thread and nothing tells
/// us when, so those two are polled atomically.
class WaveBuffer {
 public:
  /// Zeroes the audio and sets the header up for one block.
  void Clear(uint8_t channels) {
    _samples.fill(0);
    _header = {};
    _header.lpData = reinterpret_cast<char*>(_samples.data());
    _header.dwBufferLength = kWaveBlockFrames * channels * sizeof(int16_t);
  }

  WAVEHDR& Header() { return _header; }
  std::span<int16_t> Samples() {
    return std::span(_samples).first(_header.dwBufferLength / sizeof(int16_t));
  }

  uint32_t Flags() { return std::atomic_ref(_header.dwFlags).load(std::memory_order_acquire); }
  uint32_t RecordedBytes() {
    return std::atomic_ref(_header.dwBytesRecorded).load(std::memory_order_acquire);
  }
  void ForgetRecordedBytes() { std::atomic_ref(_header.dwBytesRecorded).store(0); }

 private:
  /// Windows declares the header packed.
  alignas(8) WAVEHDR _header{};
  std::array<int16_t, AudioDeviceBuffer::kMaxBlockSamples> _samples{};
};

/// Two seconds of audio.
inline constexpr size_t kWaveBufferCount = 200;
using WaveBufferRing = std::array<WaveBuffer, kWaveBufferCount>;

}  // namespace kavrel
