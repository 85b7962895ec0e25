/*
 * Changes 16-bit audio frames in place, with stereo samples interleaved and the frame's length
 * counted per channel. Conversions between mono and stereo therefore change the channel count but
 * leave the length alone. Adding clamps to the 16-bit range, so loud signals clip and do not wrap
 * round.
 */
#include "engine/mixer/audio_frame_operations.h"

#include <algorithm>

#include "platform/wrapping.h"
#include "signal_processing/resampler.h"

namespace kavrel::engine {

void MixWithSat(std::span<int16_t> destination, std::span<const int16_t> source) {
  const size_t count = std::min(destination.size(), source.size());
  for (size_t i = 0; i < count; ++i) {
    // The sum is formed as int, so 30000 + 10000 reaches the clamp as 40000 and becomes 32767.
    destination[i] = SaturateTo<int16_t>(destination[i] + source[i]);
  }
}

namespace AudioFrameOperations {

int32_t MonoToStereo(AudioFrame& frame) {
  const size_t length = frame._payloadDataLengthInSamples;
  // The limit counts the samples of both channels. A result that would exactly fill the buffer is
  // refused too.
  if (frame._audioChannel != 1 || 2 * length >= kAudioFrameMaxSamples) return -1;
  int16_t* const samples = frame._payloadData;
  // From the end, so that no sample is overwritten before it has moved.
  for (size_t i = length; i-- > 0;) samples[2 * i] = samples[2 * i + 1] = samples[i];
  frame._audioChannel = 2;
  return 0;
}

int32_t StereoToMono(AudioFrame& frame) {
  if (frame._audioChannel != 2) return -1;
  const std::span<int16_t> samples = frame.Samples();
  for (size_t i = 0; i < samples.size() / 2; ++i) {
    // Each side is halved before adding, so two samples of -32768 give -32768 and still fit. The
    // lost low bits make 3 and 5 give 1 + 2 = 3. Going forwards is right here, as i never passes 2
    // * i.
    samples[i] = static_cast<int16_t>((samples[2 * i] >> 1) + (samples[2 * i + 1] >> 1));
  }
  frame._audioChannel = 1;
  return 0;
}

void Mute(AudioFrame& frame) {
  std::ranges::fill(frame.Samples(), int16_t{0});
  frame._energy = 0;
}

void MakeSilent(int32_t frequencyHz, AudioFrame& frame) {
  // At the engine's rates, 10 ms fit.
  static_cast<void>(frame.UpdateFrame(frame._id, frame._timeStamp, nullptr,
                                      static_cast<uint16_t>(frequencyHz / 100), frequencyHz,
                                      kNormalSpeech, kVadPassive));
}

// There is no clamping, so gains beyond 1 could leave the 16-bit range; ScaleWithSat is the one
// for those. Fractions are cut towards zero: 0.5 * 5 gives 2.
int32_t Scale(float left, float right, AudioFrame& frame) {
  if (frame._audioChannel != 2) return -1;
  const std::span<int16_t> samples = frame.Samples();
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    samples[i] = static_cast<int16_t>(left * samples[i]);
    samples[i + 1] = static_cast<int16_t>(right * samples[i + 1]);
  }
  return 0;
}

void ScaleWithSat(float gain, AudioFrame& frame) {
  for (int16_t& sample : frame.Samples()) sample = SaturateTo<int16_t>(gain * sample);
}

// With both gains at 1 a mono frame stays mono, which saves the work and keeps the mix from
// turning stereo without need.
void Pan(float left, float right, AudioFrame& frame) {
  if (left == 1.0F && right == 1.0F) return;
  static_cast<void>(MonoToStereo(frame));  // Stereo stays as it is, and 10 ms of mono always fit.
  static_cast<void>(Scale(left, right, frame));  // The frame is stereo by now.
}

void AddToEveryChannel(std::span<const int16_t> mono, AudioFrame& frame) {
  if (frame._audioChannel == 1) return MixWithSat(frame.Samples(), mono);
  const std::span<int16_t> samples = frame.Samples();
  for (size_t i = 0; i < samples.size(); ++i) {
    // Both samples of a stereo pair take the same mono sample: 0 and 1 take mono[0], 2 and 3 take
    // mono[1].
    samples[i] = SaturateTo<int16_t>(samples[i] + mono[i / 2]);
  }
}

Resampling Resample(Resampler& resampler, std::span<const int16_t> in, int32_t inHz,
                    uint8_t channels, int32_t outHz, AudioFrame& out) {
  if (resampler.ResetIfNeeded(inHz, outHz, channels == 2 ? kResamplerStereo : kResamplerMono) !=
      0) {
    return Resampling::kUnsupportedRates;
  }
  int produced = 0;
  if (resampler.Push(in.data(), static_cast<int>(in.size()), out._payloadData,
                     kAudioFrameMaxSamples, produced) != 0) {
    return Resampling::kFailed;
  }
  // The resampler counts the samples of all channels together, so 320 stereo samples are a length
  // of 160. These fields are set only after a successful conversion.
  out._payloadDataLengthInSamples = static_cast<uint16_t>(produced / channels);
  out._frequencyInHz = outHz;
  out._audioChannel = channels;
  return Resampling::kDone;
}

}  // namespace AudioFrameOperations
}  // namespace kavrel::engine
