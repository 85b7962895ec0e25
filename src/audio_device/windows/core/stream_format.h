// Agrees on a stream format with a Core Audio endpoint.
#pragma once

#include <audioclient.h>

#include <cstdint>
#include <optional>

#include "audio_device/device_context.h"

namespace kavrel {

struct StreamFormat {
  static constexpr uint32_t kCdRateHz = 44100;
  /// What the engine is told for kCdRateHz. Its resampler has no ratio for 44100 Hz; the missing
  /// frame in each block is passed on as clock drift.
  static constexpr uint32_t kCdEngineRateHz = 44000;

  uint32_t deviceRateHz = 0;
  uint8_t channels = 0;

  uint32_t EngineRateHz() const {
    return deviceRateHz == kCdRateHz ? kCdEngineRateHz : deviceRateHz;
  }
  uint32_t BlockFrames() const { return EngineRateHz() * kDeviceBlockMs / 1000; }
  uint32_t DeviceBlockFrames() const { return deviceRateHz * kDeviceBlockMs / 1000; }
  uint32_t BlockSamples() const { return BlockFrames() * channels; }
  uint32_t FrameBytes() const { return channels * uint32_t{sizeof(int16_t)}; }
};

/// The best 16-bit PCM format that the client takes as it is: the rate decides first, then the
/// preferred channel count. Nothing if there is none.
[[nodiscard]] std::optional<StreamFormat> ChooseStreamFormat(const Tracer& trace,
                                                             Direction direction,
                                                             IAudioClient& client,
                                                             uint8_t preferredChannels);

/// After a failed IAudioClient::Initialize: traces what the client would have liked instead.
void TraceClosestFormat(const Tracer& trace, IAudioClient& client, const StreamFormat& format);

/// Frames played minus frames recorded in each block, at 48 kHz, when just one side runs at 44100
/// Hz.
float SampleDriftPerBlock(const StreamFormat& playout, const StreamFormat& recording);

}  // namespace kavrel
