// The mobile echo control: a fixed-point echo suppressor for 8000 and 16000 Hz, for one capture
// channel against one render channel. It works on magnitude spectra only and finds the echo's delay
// by itself, so it is cheaper and more forgiving than the echo canceller, but worse in double talk.
//
// One thread at a time may use an instance. Functions return 0 or -1; KavrelAecm_GetErrorCode then
// tells why.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio_processing/utility/echo_errors.h"

namespace kavrel {

struct AecmInst;

struct KavrelAecm_Config {
  int16_t cngMode = 1;   ///< 1 adds comfort noise.
  int16_t echoMode = 3;  ///< 0..4; each step doubles the echo that is assumed.
};

[[nodiscard]] int32_t KavrelAecm_Create(AecmInst** inst);
int32_t KavrelAecm_Free(AecmInst* inst);

/// Starts afresh with the default configuration and the rate's default echo path.
[[nodiscard]] int32_t KavrelAecm_Init(AecmInst* inst, int32_t sampFreq);

/// Applies cngMode and then echoMode, up to the first invalid one.
[[nodiscard]] int32_t KavrelAecm_SetConfig(AecmInst* inst, KavrelAecm_Config config);

/// Queues 80 or 160 far-end samples.
[[nodiscard]] int32_t KavrelAecm_BufferFarend(AecmInst* inst, const int16_t* farend,
                                              int16_t nrOfSamples);

/// Suppresses the echo in 160 samples (or 80, at 8000 Hz only); the output may be an input. The
/// echo is measured in nearendNoisy and removed from nearendClean, the same signal after noise
/// suppression, which may be null. msInSndCardBuf is the delay from queueing far-end samples to
/// capturing their echo. Until it has settled and the far-end buffer has filled, the input is
/// passed through.
[[nodiscard]] int32_t KavrelAecm_Process(AecmInst* inst, const int16_t* nearendNoisy,
                                         const int16_t* nearendClean, int16_t* out,
                                         int16_t nrOfSamples, int16_t msInSndCardBuf);

/// An echo path is a gain in Q12 for each of 65 frequency bins.
size_t KavrelAecm_EchoPathSizeBytes();
[[nodiscard]] int32_t KavrelAecm_InitEchoPath(AecmInst* inst, const int16_t* echoPath,
                                              size_t sizeBytes);
[[nodiscard]] int32_t KavrelAecm_GetEchoPath(AecmInst* inst, int16_t* echoPath, size_t sizeBytes);

[[nodiscard]] int32_t KavrelAecm_GetVersion(char* versionStr, int16_t len);

/// The code of the last failure or warning; -1 for a null instance.
int32_t KavrelAecm_GetErrorCode(const AecmInst* inst);

}  // namespace kavrel
