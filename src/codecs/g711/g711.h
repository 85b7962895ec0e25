// ITU-T G.711: A-law and mu-law, one byte for each 16-bit sample. The codec has no state; the
// `state` argument is there for the jitter buffer's decoder table and is ignored.
#pragma once

#include <cstdint>

namespace kavrel {

/// Return `count`, or -1 when it is negative. The codes are written in whole 16-bit words: an odd
/// count is followed by one zero byte, for which `codes` must have room.
[[nodiscard]] int16_t KavrelG711_EncodeALaw(void* state, const int16_t* samples, int16_t count,
                                            uint8_t* codes);
[[nodiscard]] int16_t KavrelG711_EncodeULaw(void* state, const int16_t* samples, int16_t count,
                                            uint8_t* codes);

/// Return `count`, or -1 when it is negative. The speech type is 1, normal speech.
[[nodiscard]] int16_t KavrelG711_DecodeALaw(void* state, const uint8_t* codes, int16_t count,
                                            int16_t* samples, int16_t* speechType);
[[nodiscard]] int16_t KavrelG711_DecodeULaw(void* state, const uint8_t* codes, int16_t count,
                                            int16_t* samples, int16_t* speechType);

/// Fills `length` characters with "2.0.0" and then zeros. Returns 0.
[[nodiscard]] int16_t KavrelG711_Version(char* buffer, int16_t length);

}  // namespace kavrel
