// Comfort noise (RFC 3389): the encoder describes background noise in silence descriptors (SIDs),
// and the decoder makes noise of the same level and colour from them. One thread at a time may use
// an instance. A call that fails returns -1, sets the instance's error code and changes nothing
// else.
#pragma once

#include <cstdint>

namespace kavrel {

struct CngEncoderInst;
struct CngDecoderInst;

inline constexpr int kCngMaxOrder = 12;
inline constexpr int kCngMaxSidBytes = kCngMaxOrder + 1;
inline constexpr int kCngMaxBlockSamples = 640;

enum CngError : int16_t {
  kCngEncoderNotInitialised = 6120,
  kCngBadOrder = 6130,
  kCngBadLength = 6140,
  kCngBadSampleRate = 6150,
  kCngDecoderNotInitialised = 6220,
};

/// Return 0, or -1 with *inst null when there is no memory.
[[nodiscard]] int16_t KavrelCng_CreateEncoder(CngEncoderInst** inst);
[[nodiscard]] int16_t KavrelCng_CreateDecoder(CngDecoderInst** inst);

/// Return 0.
int16_t KavrelCng_FreeEncoder(CngEncoderInst* inst);
int16_t KavrelCng_FreeDecoder(CngDecoderInst* inst);

/// Starts a stream of SIDs that lie at least sidIntervalMs apart and hold 1..12 coefficients.
[[nodiscard]] int16_t KavrelCng_EncoderInit(CngEncoderInst* inst, int16_t sampleRateHz,
                                            int16_t sidIntervalMs, int16_t order);
[[nodiscard]] int16_t KavrelCng_DecoderInit(CngDecoderInst* inst);

/// Analyses a block of 1..640 samples. When a SID is due, or forceSid is not 0, writes its
/// order + 1 bytes; a forced SID describes this block alone. Returns *sidLength, which is 0 when
/// there is no SID. A block so tonal that it has no stable model is passed over, even if forced.
[[nodiscard]] int16_t KavrelCng_Encode(CngEncoderInst* inst, const int16_t* speech, int16_t count,
                                       uint8_t* sid, int16_t* sidLength, int16_t forceSid);

/// Makes a SID of at least one byte the target that the noise moves toward. A level above 93 is
/// replaced by 93, in `sid` too.
[[nodiscard]] int16_t KavrelCng_UpdateSid(CngDecoderInst* inst, uint8_t* sid, int16_t length);

/// Writes 0..640 samples of noise. With newPeriod not 0, the colour takes a larger step toward the
/// target.
[[nodiscard]] int16_t KavrelCng_Generate(CngDecoderInst* inst, int16_t* out, int16_t count,
                                         int16_t newPeriod);

/// The CngError of the last call that failed, or 0.
int16_t KavrelCng_GetEncoderErrorCode(const CngEncoderInst* inst);
int16_t KavrelCng_GetDecoderErrorCode(const CngDecoderInst* inst);

/// Writes "1.2.0\n" and its terminator, seven bytes. Returns 0.
[[nodiscard]] int16_t KavrelCng_Version(char* buffer);

}  // namespace kavrel
