// Small operations on frames: channel conversion, muting, scaling and adding.
#pragma once

#include <cstdint>
#include <span>

#include "platform/audio_frame.h"

namespace kavrel {
class Resampler;
}

namespace kavrel::engine {

/// Adds `source` to `destination` with saturation, as far as both reach.
void MixWithSat(std::span<int16_t> destination, std::span<const int16_t> source);

/// Those with a result give -1, and change nothing, for a frame of the wrong kind.
namespace AudioFrameOperations {

/// Also refuses a frame that would not fit.
[[nodiscard]] int32_t MonoToStereo(AudioFrame& frame);
[[nodiscard]] int32_t StereoToMono(AudioFrame& frame);

void Mute(AudioFrame& frame);

/// Makes the frame 10 ms of mono silence.
void MakeSilent(int32_t frequencyHz, AudioFrame& frame);

/// For stereo frames. The gains are 0..1.
[[nodiscard]] int32_t Scale(float left, float right, AudioFrame& frame);
void ScaleWithSat(float gain, AudioFrame& frame);

/// Applies the gains, making the frame stereo, unless both are 1.
void Pan(float left, float right, AudioFrame& frame);

/// `mono` has one sample for each of the frame's samples per channel.
void AddToEveryChannel(std::span<const int16_t> mono, AudioFrame& frame);

enum class Resampling { kDone, kUnsupportedRates, kFailed };

/// Converts interleaved samples into `out`, whose samples, length, rate and channel count are set
/// on success. `in` must not lie within `out`.
[[nodiscard]] Resampling Resample(Resampler& resampler, std::span<const int16_t> in, int32_t inHz,
                                  uint8_t channels, int32_t outHz, AudioFrame& out);

[[nodiscard]] inline Resampling Resample(Resampler& resampler, const AudioFrame& in, int32_t outHz,
                                         AudioFrame& out) {
  return Resample(resampler, in.Samples(), in._frequencyInHz, in._audioChannel, outHz, out);
}

}  // namespace AudioFrameOperations
}  // namespace kavrel::engine
