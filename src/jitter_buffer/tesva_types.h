// The records and enumerations that the jitter buffer exchanges with its caller.
#pragma once

#include <cstdint>

#include "orvane/jitter_statistics.h"

namespace kavrel {

/// Decoder identities lie in 1..31. Those without a name are kept for codecs that we do not ship.
enum KavrelTesva_CodecId : int32_t {
  kTesvaCodecNone = 0,
  kTesvaCodecPCMU = 1,
  kTesvaCodecPCMA = 2,
  kTesvaCodecILBC = 3,
  kTesvaCodecXuno = 4,
  kTesvaCodecXuno32k = 5,
  kTesvaCodecL16_8k = 6,
  kTesvaCodecL16_16k = 7,
  kTesvaCodecL16_32k = 8,
  kTesvaCodecG722 = 10,
  kTesvaCodecRED = 11,
  kTesvaCodecTelephoneEvent = 12,
  kTesvaCodecCN = 13,
  kTesvaCodecEnd = 32,
};

constexpr bool IsValidTesvaCodecId(KavrelTesva_CodecId id) {
  return id > kTesvaCodecNone && id < kTesvaCodecEnd;
}

/// How much jitter the packet buffer is sized for.
enum KavrelTesva_NetworkType : int32_t {
  kTesvaNetworkUdp = 0,
  kTesvaNetworkUdpVideoSync = 1,
  kTesvaNetworkTcp = 2,
  kTesvaNetworkTcpLargeJitter = 3,
  kTesvaNetworkTcpExtremeJitter = 4,
};

enum KavrelTesva_PlayoutMode : int32_t {
  kTesvaPlayoutNormal = 0,
  kTesvaPlayoutCodecPlc = 1,   ///< No time stretching; the decoder conceals losses itself.
  kTesvaPlayoutRepeat = 2,     ///< No time stretching; a loss repeats the last block.
  kTesvaPlayoutStreaming = 3,  ///< As normal, but buffers for all but the rarest delays.
};

/// What remains when concealment has faded out.
enum KavrelTesva_BgnMode : int32_t { kTesvaBgnOn = 0, kTesvaBgnFade = 1, kTesvaBgnOff = 2 };

enum KavrelTesva_OutputType : int32_t {
  kOutputNormal = 0,
  kOutputPlc = 1,
  kOutputCng = 2,
  kOutputPlcToCng = 3,    ///< Concealment that has faded to background noise.
  kOutputVadPassive = 4,  ///< Decoded audio in which the post-decode detector hears no voice.
};

/// The speech type with which a decoder says that its output is comfort noise of its own.
inline constexpr int16_t kTesvaSpeechTypeNoise = 2;

/// How the jitter buffer reaches one decoder. Any function may be null; all get `state` first.
struct KavrelTesva_CodecDefinition {
  /// Returns the samples written, at most 60 ms at 32 kHz for a frame-based codec, or a negative
  /// value. The payload starts at an even address.
  using DecodeFunction = int16_t (*)(void* state, const uint8_t* payload, int16_t lengthBytes,
                                     int16_t* out, int16_t* speechType);
  using StateFunction = int16_t (*)(void* state);

  KavrelTesva_CodecId codec = kTesvaCodecNone;
  int16_t payloadType = -1;
  DecodeFunction decode = nullptr;
  DecodeFunction decodeRedundant = nullptr;  ///< For RED copies, if they need their own.

  /// The codec's own concealment. It is also called before the first packet after a loss.
  int16_t (*concealLoss)(void* state, int16_t* out, int16_t frames) = nullptr;
  StateFunction initDecoder = nullptr;

  /// Sees each packet that arrives after its time.
  int16_t (*latePacketHook)(void* state, const uint8_t* payload, int16_t lengthBytes) = nullptr;

  /// Asked once a block. Positive if the decoder can bridge a gap when called without a payload.
  StateFunction statusHook = nullptr;
  StateFunction spareHook = nullptr;  ///< Reserved; never called.

  /// Sees every packet on arrival. At least 10 payload bytes are readable, however short it is.
  int16_t (*updateBandwidthEstimate)(void* state, const uint8_t* payload, int32_t packetBytes,
                                     uint16_t sequenceNumber, uint32_t sendTimestamp,
                                     uint32_t arrivalTimestamp) = nullptr;
  StateFunction getErrorCode = nullptr;  ///< The reason for the last failure to decode.

  void* state = nullptr;     ///< For comfort noise, a CngDecoderInst.
  int16_t sampleRateHz = 0;  ///< 8000, 16000 or 32000.
};

struct KavrelTesva_RTPStruct {
  uint8_t payloadType = 0;
  uint16_t sequenceNumber = 0;
  uint32_t timeStamp = 0;
  uint32_t SSRC = 0;
  uint8_t markerBit = 0;
};

/// The operations of a voice activity detector, each with its instance first. Negative is failure.
using KavrelTesva_VadInitFunction = int (*)(void* vad);
using KavrelTesva_VadSetModeFunction = int (*)(void* vad, int mode);
using KavrelTesva_VadProcessFunction = int (*)(void* vad, int rateHz, const int16_t* frame,
                                               int length);

using KavrelTesva_NetworkStatistics = NetworkStatistics;
using KavrelTesva_JitterStatistics = JitterStatistics;

/// What a stereo master tells its slave about one block. Opaque to the caller.
struct KavrelTesva_MasterSlaveInfo;

/// The longest output block: 10 ms at 32 kHz.
inline constexpr int kTesvaMaxBlockSamples = 320;

/// The values of KavrelTesva_GetErrorCode. A decoder's own codes are passed through.
enum KavrelTesva_Error : int16_t {
  kTesvaOk = 0,
  kTesvaErrorOther = 1,
  kTesvaErrorUnspecified = 1000,
  kTesvaErrorInstruction = 1001,
  kTesvaErrorNetworkType = 1002,
  kTesvaErrorDelayValue = 1003,
  kTesvaErrorPlayoutMode = 1004,
  kTesvaErrorCorruptInstance = 1005,    ///< Stored negated.
  kTesvaErrorMasterSlaveSwitch = 1006,  ///< Stored negated.
  kTesvaErrorMasterSlave = 1007,
  kTesvaErrorDecision = 2001,
  kTesvaErrorDecoding = 2002,
  kTesvaErrorSampleUnderrun = 2003,
  kTesvaErrorDecodedTooMuch = 2004,
  kTesvaErrorSidInsert = 3001,
  kTesvaErrorUnknownPayload = 3002,
  kTesvaErrorBufferInsert = 3003,
  kTesvaErrorBufferInit = 4001,
  kTesvaErrorInsertSamples = 4002,
  kTesvaErrorInsertLastSamples = 4003,
  kTesvaErrorInsertFrame = 4004,
  kTesvaErrorInsertPartialFrame = 4005,
  kTesvaErrorInsertWhole = 4006,
  kTesvaErrorG723Header = 4007,
  kTesvaErrorNoSuchPacket = 4008,
  kTesvaErrorNoBuffer = 4009,
  kTesvaErrorIlbcFrameSize = 4010,
  kTesvaErrorDatabaseFull = 5001,
  kTesvaErrorNoSuchCodec = 5002,
  kTesvaErrorNoSuchPayloadType = 5004,
  kTesvaErrorNothingToRemove = 5005,
  kTesvaErrorUnknownCodec = 5006,
  kTesvaErrorPayloadTypeTaken = 5007,
  kTesvaErrorUnsupportedCodec = 5008,
  kTesvaErrorUnsupportedRate = 5009,
  kTesvaErrorDtmfParameter = 6001,
  kTesvaErrorDtmfInsert = 6002,
  kTesvaErrorDtmfRate = 6003,
  kTesvaErrorDtmfUnsupported = 6004,
  kTesvaErrorRedHeader = 7001,
  kTesvaErrorRedSplit = 7002,
  kTesvaErrorShortPacket = 7003,
  kTesvaErrorCorruptPacket = 7004,
};

}  // namespace kavrel
