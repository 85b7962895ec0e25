// Converts a stream of 16-bit audio between two sampling rates. It never allocates and holds no
// samples back: each call converts exactly what it is given. One thread at a time may use it.
#pragma once

#include <array>
#include <cstdint>

#include "signal_processing/resampling/stage_chain.h"

namespace kavrel {

/// The high four bits choose mono or stereo; the low four must be zero for Push to work.
enum ResamplerType : int {
  kResamplerMono = 0x10,
  kResamplerStereo = 0x20,  ///< Interleaved, left first.
  kResamplerNotConfigured = 0xFF,
};

/// The supported ratios in:out, and the multiple of samples per channel that Push needs for each:
///
///   any count   1:1  1:2  1:4  2:1  4:1       160   1:3  2:3  8:11     240   3:2
///   80          1:6  2:11  4:11               220   11:2  11:4  11:8   480   3:1  6:1
///   110         11:16  11:32
class Resampler {
 public:
  Resampler() = default;

  /// Calls Reset. If that fails, so does Push.
  Resampler(int inFreqHz, int outFreqHz, int type);

  /// Starts a new stream. Returns 0, or -1 for a rate that is not positive or an unsupported ratio,
  /// which leaves the object unconfigured.
  [[nodiscard]] int Reset(int inFreqHz, int outFreqHz, int type);

  /// Calls Reset unless the type and both rates in whole kHz are those of the current stream.
  [[nodiscard]] int ResetIfNeeded(int inFreqHz, int outFreqHz, int type);

  /// Converts lengthIn samples into samplesOut, which has room for maxLen, and sets outLen. All
  /// three count both channels. Returns 0, or -1 with nothing changed when the object is
  /// unconfigured, the length does not suit the ratio or the room is too small.
  [[nodiscard]] int Push(const int16_t* samplesIn, int lengthIn, int16_t* samplesOut, int maxLen,
                         int& outLen);

 private:
  void PushStereo(const int16_t* in, int frames, int16_t* out);

  int _inFreqKhz = 0;
  int _outFreqKhz = 0;
  int _type = kResamplerNotConfigured;
  std::array<StageChain, 2> _channels;
};

}  // namespace kavrel
