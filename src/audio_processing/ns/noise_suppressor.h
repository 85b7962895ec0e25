// The noise suppressor, in floating point, for one capture channel.
//
// It estimates the steady noise in each frequency bin and applies a Wiener gain. At 32000 Hz the
// caller passes two bands of 16000 Hz, and the high one gets a single gain. The output lags by 6
// ms. One thread at a time may use an instance. Functions return 0 or -1.
#pragma once

#include <cstdint>

namespace kavrel {

struct NsInst;

[[nodiscard]] int KavrelNs_Create(NsInst** inst);
int KavrelNs_Free(NsInst* inst);

/// Starts afresh with policy 0, at 8000, 16000 or 32000 Hz.
[[nodiscard]] int KavrelNs_Init(NsInst* inst, uint32_t fs);

/// Policies 0..3 lower the noise by at most 6, 12, 18 and 21 dB.
[[nodiscard]] int KavrelNs_SetPolicy(NsInst* inst, int mode);

/// Cleans 10 ms; the output may be the input. The high bands are needed at 32000 Hz only.
[[nodiscard]] int KavrelNs_Process(NsInst* inst, const int16_t* spframe, const int16_t* spframeH,
                                   int16_t* outframe, int16_t* outframeH);

[[nodiscard]] int KavrelNs_GetVersion(char* buffer, int16_t length);

}  // namespace kavrel
