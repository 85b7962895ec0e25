// The voice activity detector: classifies frames of 10, 20 or 30 ms as speech or not, by comparing
// adaptive models of speech and noise in six bands. One thread at a time may use an instance.
// A call that fails returns -1 and changes nothing.
#pragma once

#include <cstdint>

namespace kavrel {

struct VadInst;

/// Writes "VAD 1.2.0" and its terminator. Fails for a null buffer or a length below 10.
[[nodiscard]] int16_t KavrelVad_Version(char* buffer, uint32_t length);

/// Makes an instance, which needs KavrelVad_Init before use. Without memory, *inst is null.
[[nodiscard]] int16_t KavrelVad_Create(VadInst** inst);
int16_t KavrelVad_Free(VadInst* inst);

/// Forgets everything learnt and selects mode 0.
[[nodiscard]] int16_t KavrelVad_Init(VadInst* inst);

/// Modes 0..3 call fewer and fewer frames speech.
[[nodiscard]] int16_t KavrelVad_SetMode(VadInst* inst, int16_t mode);

/// Returns 1 for speech and for a few frames after it, otherwise 0. The rate is 8000, 16000 or
/// 32000 Hz.
[[nodiscard]] int16_t KavrelVad_Process(VadInst* inst, int16_t rateHz, const int16_t* frame,
                                        int16_t length);

}  // namespace kavrel
