// Rate converters for the ratios that halving and doubling cannot reach. One call converts one
// block. The names give the ratio and the rates at which a block lasts 10 ms; any rates of the same
// ratio work. Each is a half-band stage, a fractional stage and (but for 16 to 22) another
// half-band stage.
#pragma once

#include <array>
#include <cstdint>

#include "signal_processing/resampling/converter_stages.h"

namespace kavrel {

/// Carries one stream through one converter. A fresh state is all zeros.
struct ConverterState {
  std::array<BranchState, 4> firstStage{};
  std::array<int32_t, kFirHistory> firHistory{};
  std::array<BranchState, 2> lastStage{};
};

/// Working memory, large enough for any converter. It keeps nothing between calls.
struct ConverterScratch {
  std::array<int32_t, kFirHistory + 480> firInput;
  std::array<SampleQ15, 320> firOutput;
};

/// 480 samples to 160.
void KavrelSpl_Resample48To16(const int16_t* in, int16_t* out, ConverterState* state,
                              ConverterScratch* scratch);
/// 160 samples to 480.
void KavrelSpl_Resample16To48(const int16_t* in, int16_t* out, ConverterState* state,
                              ConverterScratch* scratch);
/// 220 samples to 160.
void KavrelSpl_Resample22To16(const int16_t* in, int16_t* out, ConverterState* state,
                              ConverterScratch* scratch);
/// 220 samples to 80.
void KavrelSpl_Resample22To8(const int16_t* in, int16_t* out, ConverterState* state,
                             ConverterScratch* scratch);
/// 160 samples to 220.
void KavrelSpl_Resample16To22(const int16_t* in, int16_t* out, ConverterState* state,
                              ConverterScratch* scratch);
/// 80 samples to 220. KavrelSpl_ResetResample22To16 resets its state.
void KavrelSpl_Resample8To22(const int16_t* in, int16_t* out, ConverterState* state,
                             ConverterScratch* scratch);

inline void KavrelSpl_ResetResample48To16(ConverterState* state) { *state = {}; }
inline void KavrelSpl_ResetResample16To48(ConverterState* state) { *state = {}; }
inline void KavrelSpl_ResetResample22To16(ConverterState* state) { *state = {}; }
inline void KavrelSpl_ResetResample22To8(ConverterState* state) { *state = {}; }
inline void KavrelSpl_ResetResample16To22(ConverterState* state) { *state = {}; }

}  // namespace kavrel
