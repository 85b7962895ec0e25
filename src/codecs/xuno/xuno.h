// xUNO, the engine's own adaptive transform codec for speech at 16 and 32 kHz. Its tables are ours,
// so its packets are understood by this engine only.
//
// An instance holds both directions of a call, because what it receives steers what it sends. One
// thread at a time may use it, and it allocates nothing after Create. Results are 0 or a count, or
// -1 with the reason in GetErrorCode; a failure marked "no code" leaves that as it was. Calls about
// the encoder need EncoderInit first, and those about the decoder DecoderInit.
#pragma once

#include <cstdint>

#include "codecs/xuno/errors.h"

namespace kavrel {

struct XunoInst;

inline constexpr int16_t kXunoAdaptiveMode = 0;       ///< The far end's estimate sets the rate.
inline constexpr int16_t kXunoInstantaneousMode = 1;  ///< Control sets it.

/// The room that the output buffers need.
inline constexpr int kXunoMaxPacketBytes = 600;
inline constexpr int kXunoMaxDecodedSamples = 1920;

/// Both rates start at 16 kHz. Returns -1 with *inst null when there is no memory.
[[nodiscard]] int16_t KavrelXuno_Create(XunoInst** inst);
int16_t KavrelXuno_Free(XunoInst* inst);

/// The last error; success does not clear it.
int16_t KavrelXuno_GetErrorCode(const XunoInst* inst);

/// Writes "4.3.0" and its terminator.
void KavrelXuno_Version(char* buffer);

/// The rate is 16 or 32. Switching an initialised encoder resets the two limits, and on the way up
/// also its filters.
[[nodiscard]] int16_t KavrelXuno_SetEncSampRate(XunoInst* inst, int32_t kHz);
[[nodiscard]] int16_t KavrelXuno_SetDecSampRate(XunoInst* inst, int32_t kHz);
int32_t KavrelXuno_EncSampRate(const XunoInst* inst);
int32_t KavrelXuno_DecSampRate(const XunoInst* inst);

// The encoder.

/// Starts a new stream, and a new bandwidth estimate in both directions.
[[nodiscard]] int16_t KavrelXuno_EncoderInit(XunoInst* inst, int16_t codingMode);

/// Takes 10 ms. Returns the packet's length, 0 while the frame is incomplete, or -1 (no code) if it
/// cannot be kept within the limits.
[[nodiscard]] int16_t KavrelXuno_Encode(XunoInst* inst, const int16_t* speech, uint8_t* encoded);

/// The samples, at the encoder's rate, that the next packet will hold: 30 or 60 ms.
int16_t KavrelXuno_GetNewFrameLength(const XunoInst* inst);

/// Instantaneous mode. The rate is 10000 to 32000, or at 32 kHz to 56000 (above that, no code):
/// from 38000 the audio reaches 12 kHz, from 50000 16 kHz, and either needs 30 ms frames.
[[nodiscard]] int16_t KavrelXuno_Control(XunoInst* inst, int32_t rateBps, int16_t frameSizeMs);

/// Adaptive mode: where to start. A rate or frame size of 0 is left as it is. No code for a rate
/// above 56000, or at 32 kHz for any frame size but 30.
[[nodiscard]] int16_t KavrelXuno_ControlBwe(XunoInst* inst, int32_t rateBps, int16_t frameSizeMs,
                                            int16_t enforceFrameSize);

/// Hard limits on every packet: 120 to 400 bytes and 32000 to 53400 bit/s, or at 32 kHz to 600
/// bytes and 160000 bit/s. A value out of range sets the nearer bound and gives -1 (no code).
[[nodiscard]] int16_t KavrelXuno_SetMaxPayloadSize(XunoInst* inst, int16_t bytes);
[[nodiscard]] int16_t KavrelXuno_SetMaxRate(XunoInst* inst, int32_t rateBps);

/// A smaller, noisier copy of the last packet, for DecodeRcu. Returns its length, or -1 (no code)
/// unless a whole packet is stored.
[[nodiscard]] int16_t KavrelXuno_GetRedPayload(XunoInst* inst, uint8_t* encoded);

/// The last packet again for a lower rate and with another report, for DecodeRcu if `isRcu`. No
/// failure has a code; one is a rate that calls for 12 kHz when the packet reaches 16 kHz.
[[nodiscard]] int16_t KavrelXuno_GetNewBitStream(XunoInst* inst, int16_t bweIndex,
                                                 int16_t jitterInfo, int32_t rateBps,
                                                 uint8_t* encoded, int16_t isRcu);

// The decoder.

[[nodiscard]] int16_t KavrelXuno_DecoderInit(XunoInst* inst);

/// Return the number of samples at the decoder's rate, whatever the encoder's was. The speech type
/// is 0. An upper band with a wrong checksum is silent, and no error.
[[nodiscard]] int16_t KavrelXuno_Decode(XunoInst* inst, const uint8_t* encoded, int16_t lengthBytes,
                                        int16_t* decoded, int16_t* speechType);
[[nodiscard]] int16_t KavrelXuno_DecodeRcu(XunoInst* inst, const uint8_t* encoded,
                                           int16_t lengthBytes, int16_t* decoded,
                                           int16_t* speechType);

// The bandwidth estimator.

/// For every packet as it arrives. Both timestamps tick at the decoder's rate. Reads at most the
/// first 10 bytes.
[[nodiscard]] int16_t KavrelXuno_UpdateBwEstimate(XunoInst* inst, const uint8_t* encoded,
                                                  int32_t packetSizeBytes, uint16_t rtpSeqNumber,
                                                  uint32_t sendTimestamp,
                                                  uint32_t arrivalTimestamp);

/// The next report for the far end, for a link on which we send it no packets. The estimator takes
/// it as sent. Without a decoder the error is kXunoEncoderNotInitialized.
[[nodiscard]] int16_t KavrelXuno_GetDownlinkBwIndex(XunoInst* inst, int16_t* bweIndex,
                                                    int16_t* jitterInfo);

/// Takes in such a report, 0 to 23.
[[nodiscard]] int16_t KavrelXuno_UpdateUplinkBw(XunoInst* inst, int16_t bweIndex);

/// The bottleneck for sending, as far as the codec can use it.
[[nodiscard]] int16_t KavrelXuno_GetUplinkBw(const XunoInst* inst, int32_t* rateBps);

}  // namespace kavrel
