// Linear PCM "L16": 16-bit samples with the most significant byte first (RFC 3551, 4.5.11).
#pragma once

#include <cstdint>

namespace kavrel {

/// Returns the number of bytes, 2 * count. A count of 0 or less writes nothing.
uint16_t KavrelPcm16b_Encode(const int16_t* samples, int16_t count, uint8_t* payload);

/// Returns the number of samples, length / 2; an odd last byte is ignored. The speech type is 1,
/// normal speech. `state` is there for the jitter buffer's decoder table and is ignored.
[[nodiscard]] int16_t KavrelPcm16b_Decode(void* state, const uint8_t* payload, int16_t length,
                                          int16_t* samples, int16_t* speechType);

}  // namespace kavrel
