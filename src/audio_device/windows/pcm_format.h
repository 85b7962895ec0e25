// The one sample format that the devices use.
#pragma once

#include <windows.h>

#include <mmsystem.h>

#include <cstdint>

namespace kavrel {

constexpr WAVEFORMATEX Pcm16Format(uint32_t rateHz, uint8_t channels) {
  const auto frameBytes = static_cast<WORD>(channels * sizeof(int16_t));
  return {.wFormatTag = WAVE_FORMAT_PCM,
          .nChannels = channels,
          .nSamplesPerSec = rateHz,
          .nAvgBytesPerSec = rateHz * frameBytes,
          .nBlockAlign = frameBytes,
          .wBitsPerSample = 16,
          .cbSize = 0};
}

}  // namespace kavrel
