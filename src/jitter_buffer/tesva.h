// Tesva, the adaptive jitter buffer. It takes RTP payloads in any order and gives 10 ms of audio on
// every call, concealing what is missing and stretching time to keep the delay as short as the
// network allows.
//
// It works in memory that the caller provides, never allocates, and takes no lock: calls on one
// instance must not overlap. The order of set-up is AssignSize, Assign, Init,
// GetRecommendedBufferSize, AssignBuffer and CodecDB_Add; nothing needs to be torn down.
//
// Unless a function says otherwise it returns 0, or -1 with the reason in KavrelTesva_GetErrorCode.
#pragma once

#include <cstdint>

#include "jitter_buffer/tesva_types.h"

namespace kavrel {

/// Writes "3.3.0" and its terminator.
[[nodiscard]] int KavrelTesva_GetVersion(char* version);

/// The last error, until another replaces it or Init clears it; -1 for a null instance.
int KavrelTesva_GetErrorCode(void* inst);

/// Copies at most `maxLength` characters of the name of a code of either sign, with a terminator if
/// there is room. A code without a name gives "UNKNOWN_ERROR" and -1.
[[nodiscard]] int KavrelTesva_GetErrorName(int errorCode, char* name, int maxLength);

// Set-up.

[[nodiscard]] int KavrelTesva_AssignSize(int* sizeInBytes);

/// Makes an instance in `memory`, which is aligned as by `new` and must not be moved afterwards.
[[nodiscard]] int KavrelTesva_Assign(void** inst, void* memory);

/// Starts over at 8000, 16000 or 32000 Hz. The packet memory, the codecs, the playout mode and the
/// tone setting stay. Once packets arrive, the rate is their decoder's.
[[nodiscard]] int KavrelTesva_Init(void* inst, uint16_t fs);

[[nodiscard]] int KavrelTesva_GetRecommendedBufferSize(void* inst,
                                                       const KavrelTesva_CodecId* codecs, int count,
                                                       KavrelTesva_NetworkType networkType,
                                                       int* maxNoOfPackets, int* sizeInBytes);

/// Gives the instance memory for 2 to 600 packets.
[[nodiscard]] int KavrelTesva_AssignBuffer(void* inst, int maxNoOfPackets, void* memory,
                                           int sizeInBytes);

/// Adds a decoder, or replaces the one with the same id. Comfort noise is added once for each rate.
[[nodiscard]] int KavrelTesva_CodecDB_Add(void* inst,
                                          const KavrelTesva_CodecDefinition* definition);

/// Drops the decoder and its packets. Its state is never touched again.
[[nodiscard]] int KavrelTesva_CodecDB_Remove(void* inst, KavrelTesva_CodecId codec);

// Settings.

/// Whether telephone events are played as tones.
[[nodiscard]] int KavrelTesva_SetAVTPlayout(void* inst, int on);

/// Adds 0 to 1000 ms to the delay that the buffer aims for.
[[nodiscard]] int KavrelTesva_SetExtraDelay(void* inst, int delayMs);

[[nodiscard]] int KavrelTesva_SetPlayoutMode(void* inst, KavrelTesva_PlayoutMode mode);
[[nodiscard]] int KavrelTesva_SetBGNMode(void* inst, KavrelTesva_BgnMode mode);
[[nodiscard]] int KavrelTesva_GetBGNMode(void* inst, KavrelTesva_BgnMode* mode);

/// Lends the instance a detector for the decoded audio; a null `vad` takes it back. A failure of
/// the detector's set-up is returned as it is.
[[nodiscard]] int KavrelTesva_setVADinstance(void* inst, void* vad,
                                             KavrelTesva_VadInitFunction init,
                                             KavrelTesva_VadSetModeFunction setMode,
                                             KavrelTesva_VadProcessFunction process);
[[nodiscard]] int KavrelTesva_SetVADmode(void* inst, int mode);

// The stream.

/// Takes one payload. `arrivalTimestamp` counts samples at the output rate.
[[nodiscard]] int KavrelTesva_RecInRTPStruct(void* inst, const KavrelTesva_RTPStruct* header,
                                             const uint8_t* payload, int16_t payloadLength,
                                             uint32_t arrivalTimestamp);

/// Writes the next 10 ms, at most kTesvaMaxBlockSamples. It does so also when it fails because of a
/// bad payload: then the block is concealment or silence.
[[nodiscard]] int KavrelTesva_RecOut(void* inst, int16_t* out, int16_t* length);

/// RecOut for one channel of a stereo pair: first the master, then the slave with the same record,
/// which is memory of KavrelTesva_GetMasterSlaveInfoSize bytes. An instance keeps its first role.
[[nodiscard]] int KavrelTesva_RecOutMasterSlave(void* inst, int16_t* out, int16_t* length,
                                                KavrelTesva_MasterSlaveInfo* msInfo,
                                                int16_t isMaster);
int KavrelTesva_GetMasterSlaveInfoSize();

/// Drops all packets and all decoded audio.
[[nodiscard]] int KavrelTesva_FlushBuffers(void* inst);

/// The RTP timestamp of the first sample of the last block, on the sender's clock.
[[nodiscard]] int KavrelTesva_GetSpeechTimeStamp(void* inst, uint32_t* timestamp);

/// What the last block was.
[[nodiscard]] int KavrelTesva_GetSpeechOutputType(void* inst, KavrelTesva_OutputType* type);

// Statistics.

[[nodiscard]] int KavrelTesva_GetCurrentDelay(void* inst, uint16_t* delayMs);
[[nodiscard]] int KavrelTesva_getPreferredBufferSize(void* inst, uint16_t* sizeMs);

/// Reads the rates and restarts their window.
[[nodiscard]] int KavrelTesva_getNetworkStatistics(void* inst,
                                                   KavrelTesva_NetworkStatistics* statistics);
[[nodiscard]] int KavrelTesva_getJitterStatistics(void* inst,
                                                  KavrelTesva_JitterStatistics* statistics);
[[nodiscard]] int KavrelTesva_resetJitterStatistics(void* inst);

}  // namespace kavrel
