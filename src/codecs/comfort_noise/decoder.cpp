#include <algorithm>
#include <array>
#include <new>

#include "codecs/comfort_noise/comfort_noise.h"
#include "codecs/comfort_noise/noise_model.h"
#include "signal_processing/signal_processing.h"

namespace kavrel {

struct CngDecoderInst {
  uint32_t seed = 7777;
  cng::NoiseModel target;   // From the last SID.
  cng::NoiseModel current;  // On its way to the target.
  std::array<int16_t, kCngMaxOrder> filterStateHigh{};
  std::array<int16_t, kCngMaxOrder> filterStateLow{};
  int16_t errorCode = 0;
  bool initFlag = false;
};

namespace {

using Block = std::array<int16_t, kCngMaxBlockSamples>;
using PolynomialQ12 = std::array<int16_t, kCngMaxOrder + 1>;

struct Weights {
  int16_t currentQ15;
  int16_t targetQ15;
};
constexpr Weights kNewPeriodWeights = {19661, 13107};  // 0.6 and 0.4.
constexpr Weights kSteadyWeights = {26214, 6553};      // 0.8 and 0.2.

int16_t Fail(CngDecoderInst* inst, CngError error) {
  inst->errorCode = error;
  return -1;
}

void Approach(cng::NoiseModel& current, const cng::NoiseModel& target, Weights weights) {
  cng::Blend(current.reflectionCoefficients, weights.currentQ15, target.reflectionCoefficients,
             weights.targetQ15);
  current.energy = current.energy / 2 + target.energy / 2;
}

PolynomialQ12 KavrelCng_ReflectionToLpc(const cng::ReflectionQ15& reflection) {
  PolynomialQ12 polynomial;
  ReflectionToLpcRounded(reflection.data(), kCngMaxOrder, polynomial.data());
  return polynomial;
}

// The factor on the excitation with which the synthesis filter puts out the model's energy.
int16_t ExcitationGainQ13(const cng::NoiseModel& model) {
  // The part of the energy that the filter cannot predict: the product of all 1 - k^2.
  int32_t residualQ13 = 8192;
  for (const int16_t k : model.reflectionCoefficients) {
    residualQ13 = (residualQ13 * (INT16_MAX - SaturateTo<int16_t>((k * k) >> 15))) >> 15;
  }
  // The root has 6.5 fractional bits; 3 / 2 stands in for the missing sqrt(2).
  const int32_t amplitudeQ13 = ((KavrelSpl_Sqrt(residualQ13) << 6) * 3) >> 1;
  return SaturateTo<int16_t>((amplitudeQ13 * KavrelSpl_Sqrt(model.energy)) >> 12);
}

}  // namespace

int16_t KavrelCng_CreateDecoder(CngDecoderInst** inst) {
  *inst = new (std::nothrow) CngDecoderInst;
  return *inst != nullptr ? 0 : -1;
}

int16_t KavrelCng_FreeDecoder(CngDecoderInst* inst) {
  delete inst;
  return 0;
}

int16_t KavrelCng_DecoderInit(CngDecoderInst* inst) {
  *inst = {};
  inst->initFlag = true;
  return 0;
}

int16_t KavrelCng_UpdateSid(CngDecoderInst* inst, uint8_t* sid, int16_t length) {
  if (!inst->initFlag) return Fail(inst, kCngDecoderNotInitialised);
  if (length < 1) return Fail(inst, kCngBadLength);
  sid[0] = std::min(sid[0], cng::kQuietestLevel);
  inst->target = cng::ReadSid({sid, static_cast<size_t>(length)});
  // The noise is played 2 dB below the level described.
  inst->target.energy = inst->target.energy / 2 + inst->target.energy / 8;
  return 0;
}

int16_t KavrelCng_Generate(CngDecoderInst* inst, int16_t* out, int16_t count, int16_t newPeriod) {
  if (count < 0 || count > kCngMaxBlockSamples) return Fail(inst, kCngBadLength);
  Approach(inst->current, inst->target, newPeriod != 0 ? kNewPeriodWeights : kSteadyWeights);

  Block excitation;  // Its deviation before the gain is 4096.
  std::generate_n(excitation.begin(), count, [inst] {
    return static_cast<int16_t>(KavrelSpl_RandomFromTable(&inst->seed) >> 1);
  });
  KavrelSpl_ScaleVectorSat(excitation.data(), excitation.data(), ExcitationGainQ13(inst->current),
                           count, 13);

  const PolynomialQ12 polynomial = KavrelCng_ReflectionToLpc(inst->current.reflectionCoefficients);
  Block outLow;
  KavrelSpl_FilterAr(polynomial.data(), kCngMaxOrder + 1, excitation.data(), count,
                     inst->filterStateHigh.data(), kCngMaxOrder, inst->filterStateLow.data(), out,
                     outLow.data());
  return 0;
}

int16_t KavrelCng_GetDecoderErrorCode(const CngDecoderInst* inst) { return inst->errorCode; }

}  // namespace kavrel
