// The floating-point acoustic echo canceller, for one capture channel against one render channel.
//
// It runs at 8000, 16000 or 32000 Hz. At 32000 Hz the caller passes two bands of 16000 Hz: the low
// one is cancelled and the high one is attenuated along with it. One thread at a time may use an
// instance. Functions return 0 or -1; KavrelAec_GetErrorCode then tells why.
#pragma once

#include <cstdint>

#include "audio_processing/utility/echo_errors.h"

namespace kavrel {

struct AecInst;

struct KavrelAec_Config {
  int16_t nlpMode = 1;      ///< Suppression: 0 low, 1 moderate, 2 high.
  int16_t skewMode = 0;     ///< 1 compensates clock drift.
  int16_t metricsMode = 0;  ///< 1 measures the metrics, starting afresh.
};

/// In dB; -100 stands for "no value".
struct KavrelAec_Level {
  int16_t instant;
  int16_t average;
  int16_t max;
  int16_t min;
};

struct KavrelAec_Metrics {
  KavrelAec_Level rerl;  ///< erl + erle.
  KavrelAec_Level erl;   ///< Echo return loss.
  KavrelAec_Level erle;  ///< Echo return loss enhancement.
  KavrelAec_Level aNlp;  ///< The enhancement before the non-linear processor.
};

[[nodiscard]] int32_t KavrelAec_Create(AecInst** inst);
int32_t KavrelAec_Free(AecInst* inst);

/// Starts afresh with the default configuration. scSampFreq (1..96000) is the sound card's rate.
[[nodiscard]] int32_t KavrelAec_Init(AecInst* inst, int32_t sampFreq, int32_t scSampFreq);

/// Applies skewMode, nlpMode and metricsMode in this order, up to the first invalid one.
[[nodiscard]] int32_t KavrelAec_SetConfig(AecInst* inst, KavrelAec_Config config);

/// Queues 80 or 160 samples of the far end's low band.
[[nodiscard]] int32_t KavrelAec_BufferFarend(AecInst* inst, const int16_t* farend,
                                             int16_t nrOfSamples);

/// Removes the echo from 160 samples (or 80, at 8000 Hz only); the output may be the input. The
/// high bands are needed at 32000 Hz only. msInSndCardBuf is the delay from queueing far-end
/// samples to capturing their echo, and skew the device samples played minus those captured since
/// the last call. Until the delay has settled and the far-end buffer has filled, the input is
/// passed through.
[[nodiscard]] int32_t KavrelAec_Process(AecInst* inst, const int16_t* nearend,
                                        const int16_t* nearendH, int16_t* out, int16_t* outH,
                                        int16_t nrOfSamples, int16_t msInSndCardBuf, int32_t skew);

/// 1 when the last block held echo, else 0.
[[nodiscard]] int32_t KavrelAec_GetEchoStatus(AecInst* inst, int16_t* status);
[[nodiscard]] int32_t KavrelAec_GetMetrics(AecInst* inst, KavrelAec_Metrics* metrics);

[[nodiscard]] int32_t KavrelAec_GetVersion(char* versionStr, int16_t len);

/// The code of the last failure or warning; -1 for a null instance.
int32_t KavrelAec_GetErrorCode(const AecInst* inst);

}  // namespace kavrel
