// What the jitter buffer knows about each codec's payloads: how much room they need, and where a
// long one may be cut.
#pragma once

#include <cstddef>

#include "jitter_buffer/tesva_types.h"

namespace kavrel::tesva {

struct SplitRule {
  enum Kind {
    kNotSpeech,
    kWhole,    ///< Only the decoder can find the frames.
    kSamples,  ///< Anywhere. Pieces stay shorter than `bytes`, which last `timestamps` (40 ms).
    kFrames,   ///< Into frames of `bytes` that last `timestamps`.
  };

  Kind kind = kNotSpeech;
  int bytes = 0;
  int timestamps = 0;
};

/// Whether the codec can be registered.
bool IsSupportedCodec(KavrelTesva_CodecId codec);

/// Fails for anything but speech, and for an iLBC payload that is not a whole number of frames.
[[nodiscard]] KavrelTesva_Error FindSplitRule(KavrelTesva_CodecId codec, size_t payloadBytes,
                                              SplitRule& rule);

/// The room for about 200 ms of one codec.
struct BufferNeed {
  int payloadBytes = 0;
  int packets = 0;
};

/// `codec` must be a valid id.
BufferNeed BufferNeedOf(KavrelTesva_CodecId codec);

}  // namespace kavrel::tesva
