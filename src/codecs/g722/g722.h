// ITU-T G.722 at 64 kbit/s: 16 kHz audio, one byte for every two samples. An instance carries one
// direction of one stream, and one thread at a time may use it.
#pragma once

#include <cstdint>

namespace kavrel {

struct G722Inst;

/// Return 0, or -1 with *inst null when there is no memory.
[[nodiscard]] int16_t KavrelG722_CreateEncoder(G722Inst** inst);
[[nodiscard]] int16_t KavrelG722_CreateDecoder(G722Inst** inst);

/// Return 0.
int16_t KavrelG722_FreeEncoder(G722Inst* inst);
int16_t KavrelG722_FreeDecoder(G722Inst* inst);

/// Start a new stream. Return 0.
[[nodiscard]] int16_t KavrelG722_EncoderInit(G722Inst* inst);
[[nodiscard]] int16_t KavrelG722_DecoderInit(G722Inst* inst);

/// Returns the number of bytes written, count / 2. An odd last sample is ignored.
[[nodiscard]] int16_t KavrelG722_Encode(G722Inst* inst, const int16_t* speech, int16_t count,
                                        uint8_t* payload);

/// Returns the number of samples written, 2 * length; bytes beyond the 16383rd, whose samples could
/// not be counted, are ignored. The speech type is 1, normal speech.
[[nodiscard]] int16_t KavrelG722_Decode(G722Inst* inst, const uint8_t* payload, int16_t length,
                                        int16_t* speech, int16_t* speechType);

/// Writes "2.0.0\n" and its terminator. Returns 0, or -1 for a length below 7.
[[nodiscard]] int16_t KavrelG722_Version(char* buffer, int16_t length);

}  // namespace kavrel
