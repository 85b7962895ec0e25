// iLBC (RFC 3951) in fixed point: 8 kHz speech in frames of 20 ms (160 samples, 38 bytes) or 30 ms
// (240 samples, 50 bytes). A payload is one to three frames of one mode. One thread at a time may
// use an instance, and only the create functions allocate.
#pragma once

#include <cstdint>

namespace kavrel {

struct IlbcEncoderInst;
struct IlbcDecoderInst;

/// Return 0, or -1 with *inst null when there is no memory.
[[nodiscard]] int16_t KavrelIlbc_CreateEncoder(IlbcEncoderInst** inst);
[[nodiscard]] int16_t KavrelIlbc_CreateDecoder(IlbcDecoderInst** inst);

/// Return 0.
int16_t KavrelIlbc_FreeEncoder(IlbcEncoderInst* inst);
int16_t KavrelIlbc_FreeDecoder(IlbcDecoderInst* inst);

/// Start a new stream. Return 0, or -1 with nothing changed unless `frameMs` is 20 or 30.
[[nodiscard]] int16_t KavrelIlbc_EncoderInit(IlbcEncoderInst* inst, int16_t frameMs);
[[nodiscard]] int16_t KavrelIlbc_DecoderInit(IlbcDecoderInst* inst, int16_t frameMs);
[[nodiscard]] int16_t KavrelIlbc_DecoderInit30Ms(IlbcDecoderInst* inst);

/// Returns the number of bytes written, or -1 unless `count` is one to three whole blocks.
[[nodiscard]] int16_t KavrelIlbc_Encode(IlbcEncoderInst* inst, const int16_t* speech, int16_t count,
                                        uint8_t* payload);

/// Returns the number of samples written, at most 720, or -1 for a length that fits neither mode.
/// A payload of the other mode restarts the decoder in that mode. A frame that is marked empty or
/// is invalid is concealed. The audio is 5 ms (20 ms mode) or 10 ms late, and the speech type is 1.
[[nodiscard]] int16_t KavrelIlbc_Decode(IlbcDecoderInst* inst, const uint8_t* payload,
                                        int16_t length, int16_t* speech, int16_t* speechType);

/// Tells the decoder that the caller has concealed a loss by its own means, so that the next frame
/// does not continue stale audio. Writes nothing and returns 0.
int16_t KavrelIlbc_Plc(IlbcDecoderInst* inst, int16_t* speech, int16_t frames);

/// Writes "1.1.1" and its terminator, 6 bytes.
void KavrelIlbc_Version(char* buffer);

}  // namespace kavrel
