#include "signal_processing/vad.h"

#include <array>
#include <new>
#include <span>

#include "platform/text.h"
#include "signal_processing/vad/decision.h"
#include "signal_processing/vad/features.h"

namespace kavrel {

struct VadInst {
  vad::HalvingState from32kHz{};
  vad::HalvingState from16kHz{};
  vad::FilterBankState filterBank;
  vad::DecisionState decision;
  bool initialised = false;
};

namespace {

bool IsSupportedFrame(int rateHz, int length) {
  if (rateHz != 8000 && rateHz != 16000 && rateHz != 32000) return false;
  const int per10Ms = rateHz / 100;
  return length == per10Ms || length == 2 * per10Ms || length == 3 * per10Ms;
}

void KavrelVad_ResetState(VadInst& inst) {
  inst = {};
  inst.initialised = true;
}

}  // namespace

int16_t KavrelVad_Version(char* buffer, uint32_t length) {
  return buffer != nullptr && CopyText({buffer, length}, "VAD 1.2.0") ? 0 : -1;
}

int16_t KavrelVad_Create(VadInst** inst) {
  if (inst == nullptr) return -1;
  *inst = new (std::nothrow) VadInst;
  return *inst != nullptr ? 0 : -1;
}

int16_t KavrelVad_Free(VadInst* inst) {
  if (inst == nullptr) return -1;
  delete inst;
  return 0;
}

int16_t KavrelVad_Init(VadInst* inst) {
  if (inst == nullptr) return -1;
  KavrelVad_ResetState(*inst);
  return 0;
}

int16_t KavrelVad_SetMode(VadInst* inst, int16_t mode) {
  if (inst == nullptr || !inst->initialised || mode < 0 || mode >= vad::kModes) return -1;
  inst->decision.mode = static_cast<size_t>(mode);
  return 0;
}

int16_t KavrelVad_Process(VadInst* inst, int16_t rateHz, const int16_t* frame, int16_t length) {
  if (inst == nullptr || !inst->initialised || frame == nullptr) return -1;
  if (!IsSupportedFrame(rateHz, length)) return -1;

  std::array<int16_t, 2 * vad::kMaxFrameSamples> halved;
  std::span<const int16_t> signal(frame, static_cast<size_t>(length));
  if (rateHz == 32000) signal = vad::KavrelVad_HalveRate(signal, halved, inst->from32kHz);
  if (rateHz >= 16000) signal = vad::KavrelVad_HalveRate(signal, halved, inst->from16kHz);

  const vad::Features features = vad::KavrelVad_SubbandFeatures(signal, inst->filterBank);
  return vad::KavrelVad_ModelDecision(features, signal.size(), inst->decision) ? 1 : 0;
}

}  // namespace kavrel
