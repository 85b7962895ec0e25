// What the speech decoders report about their output.
#pragma once

#include <cstdint>

namespace kavrel {

/// The speech type of ordinary decoded audio, as opposed to comfort noise.
inline constexpr int16_t kDecodedNormalSpeech = 1;

}  // namespace kavrel
