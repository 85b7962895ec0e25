// The automatic gain control, in fixed point, for one capture channel.
//
// Its analog half recommends a microphone level; its digital half is a compressor with a limiter.
// For each capture frame call AddMic (adaptive analog mode) or VirtualMic (adaptive digital mode)
// before any other processing, and Process after it. A frame is 10 or 20 ms of one band: at 32000
// Hz the high band is required too, and only Process takes 20 ms. One thread at a time may use an
// instance. Functions return 0 or -1.
#pragma once

#include <cstdint>

namespace kavrel {

struct AgcInst;

enum AgcMode : int16_t {
  kAgcModeUnchanged = 0,  ///< As the next, but a very low level is not raised at the start.
  kAgcModeAdaptiveAnalog = 1,
  kAgcModeAdaptiveDigital = 2,
  kAgcModeFixedDigital = 3,
};

inline constexpr int16_t kAgcUnspecifiedError = 18000;
inline constexpr int16_t kAgcUninitializedError = 18002;
inline constexpr int16_t kAgcBadParameterError = 18004;

struct KavrelAgc_Config {
  int16_t targetLevelDbfs = 3;  ///< 0..31, below full scale.
  int16_t compressionGaindB = 9;
  uint8_t limiterEnable = 1;
};

[[nodiscard]] int KavrelAgc_Create(AgcInst** inst);
int KavrelAgc_Free(AgcInst* inst);

/// Starts afresh with the default configuration. The levels are the device's range, and are taken
/// as 0..255 in adaptive digital mode. An empty range, or one that reaches 2^26, gives -1 but
/// leaves the instance initialised.
[[nodiscard]] int KavrelAgc_Init(AgcInst* inst, int32_t minLevel, int32_t maxLevel, int16_t agcMode,
                                 uint32_t fs);

/// A refused target leaves the limiter and the gain changed, without effect until the next success.
[[nodiscard]] int KavrelAgc_SetConfig(AgcInst* inst, KavrelAgc_Config config);

/// Lets the compressor tell near-end speech from the echo of far-end speech.
[[nodiscard]] int KavrelAgc_AddFarend(AgcInst* inst, const int16_t* inFar, int16_t samples);

/// Analyses the microphone signal. When the device's range is used up, boosts it by up to 10 dB.
[[nodiscard]] int KavrelAgc_AddMic(AgcInst* inst, int16_t* inMic, int16_t* inMicH, int16_t samples);

/// Applies a virtual microphone level (0..255 is -20..+30 dB), which it reports, and then analyses.
/// A change of micLevelIn, the device's real level, puts the virtual one back to 0 dB.
[[nodiscard]] int KavrelAgc_VirtualMic(AgcInst* inst, int16_t* inNear, int16_t* inNearH,
                                       int16_t samples, int32_t micLevelIn, int32_t* micLevelOut);

/// Compresses the frame (the output may be the input) and recommends the next microphone level,
/// which does not rise while `echo` is 1. The warning is 1 when the signal clips at the lowest
/// level.
[[nodiscard]] int KavrelAgc_Process(AgcInst* inst, const int16_t* inNear, const int16_t* inNearH,
                                    int16_t samples, int16_t* out, int16_t* outH,
                                    int32_t inMicLevel, int32_t* outMicLevel, int16_t echo,
                                    uint8_t* saturationWarning);

[[nodiscard]] int KavrelAgc_GetVersion(char* buffer, int16_t length);

/// Why Init or SetConfig last failed; -1 for a null instance.
int KavrelAgc_GetErrorCode(const AgcInst* inst);

}  // namespace kavrel
