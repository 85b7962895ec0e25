/*
 * Resamples one 10 ms block at a time, copying it unchanged when both rates match. Otherwise the
 * shared resampler is set up for the rates and channel count under the lock before it is fed.
 */
#include "audio_coding/acm_resampler.h"

#include <algorithm>

#include "platform/trace.h"

namespace kavrel {

int16_t ACMResampler::Resample10Msec(const int16_t* in, int32_t inFreqHz, int16_t* out,
                                     int32_t outFreqHz, uint8_t channels) {
  // Counts both channels: stereo at 16000 Hz gives 160 * 2 = 320 samples, whereas the return value
  // is per channel, 160.
  const int inLength = inFreqHz / 100 * channels;
  if (inFreqHz == outFreqHz) {
    std::copy_n(in, inLength, out);
    return static_cast<int16_t>(inFreqHz / 100);
  }

  const Tracer trace(kTraceAudioCoding);
  ScopedLock lock(*_lock);
  const ResamplerType type = channels == 1 ? kResamplerMono : kResamplerStereo;
  if (_resampler.ResetIfNeeded(inFreqHz, outFreqHz, type) < 0) {
    return trace.Fail("Error in reset of resampler");
  }
  int outLength = 0;
  if (_resampler.Push(in, inLength, out, kMaxSamplesPerChannel * channels, outLength) < 0) {
    return trace.Fail("Error in resampler: resampler.Push");
  }
  return static_cast<int16_t>(outLength / channels);
}

}  // namespace kavrel
