#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "codecs/comfort_noise/comfort_noise.h"
#include "codecs/comfort_noise/noise_model.h"
#include "signal_processing/signal_processing.h"

namespace kavrel {

struct CngEncoderInst {
  int16_t order = 0;
  int sampleRateHz = 0;
  int sidIntervalMs = 0;
  int msSinceSid = 0;
  cng::NoiseModel smoothed;
  int16_t errorCode = 0;
  bool initFlag = false;
};

namespace {

// Applied to lags 0..order - 1.
constexpr std::array<int16_t, kCngMaxOrder> kLagWindowQ15 = {
    32702, 32636, 32570, 32505, 32439, 32374, 32309, 32244, 32179, 32114, 32049, 31985};

// A block contributes 0.4 to the smoothed coefficients.
constexpr int16_t kOldWeightQ15 = 19661;
constexpr int16_t kNewWeightQ15 = 13107;

int16_t Fail(CngEncoderInst* inst, CngError error) {
  inst->errorCode = error;
  return -1;
}

int32_t MeanEnergy(const int16_t* speech, int count) {
  // Up to this much of the sum's scale is taken out of the divisor, the rest put back into the sum.
  constexpr int kMaxDivisorShift = 5;
  int scale = 0;
  const int64_t energy = KavrelSpl_Energy(speech, count, &scale);
  const int divisorShift =
      std::min({scale, kMaxDivisorShift, KavrelSpl_BitLength(static_cast<uint32_t>(count)) - 1});
  return SaturateTo<int32_t>((energy << (scale - divisorShift)) / (count >> divisorShift));
}

void ApplyHannWindow(int16_t* block, int count) {
  std::array<int16_t, kCngMaxBlockSamples / 2> risingQ14;
  const int half = count / 2;
  if (half == 0) return;
  KavrelSpl_HannWindow(risingQ14.data(), half);
  KavrelSpl_MultiplyVectors(block, block, risingQ14.data(), half, 14);
  int16_t* falling = block + (count - half);
  KavrelSpl_MultiplyReversedWindow(falling, falling, risingQ14.data() + (half - 1), half, 14);
}

// Nothing if the block has no stable model.
std::optional<cng::NoiseModel> Analyse(const int16_t* speech, int count, int order) {
  cng::NoiseModel model{.energy = MeanEnergy(speech, count)};
  if (model.energy <= 1) return model;

  std::array<int16_t, kCngMaxBlockSamples> block;
  std::copy_n(speech, count, block.begin());
  ApplyHannWindow(block.data(), count);

  std::array<int32_t, kCngMaxOrder + 1> correlation{};
  int scale = 0;
  KavrelSpl_AutoCorrelation(block.data(), count, order, correlation.data(), &scale);
  if (correlation[0] == 0) correlation[0] = INT16_MAX;
  for (size_t lag = 0; lag < static_cast<size_t>(order); ++lag) {
    correlation[lag] = WrapTo<int32_t>((int64_t{correlation[lag]} * kLagWindowQ15[lag]) >> 15);
  }

  std::array<int16_t, kCngMaxOrder + 1> polynomial;
  const int stable = KavrelSpl_LevinsonDurbin(correlation.data(), polynomial.data(),
                                              model.reflectionCoefficients.data(), order);
  if (stable == 0) return std::nullopt;
  return model;
}

void Smooth(cng::NoiseModel& smoothed, const cng::NoiseModel& block) {
  cng::Blend(smoothed.reflectionCoefficients, kOldWeightQ15, block.reflectionCoefficients,
             kNewWeightQ15);
  smoothed.energy = (smoothed.energy >> 1) + (smoothed.energy >> 2) + (block.energy >> 2);
}

}  // namespace

int16_t KavrelCng_CreateEncoder(CngEncoderInst** inst) {
  *inst = new (std::nothrow) CngEncoderInst;
  return *inst != nullptr ? 0 : -1;
}

int16_t KavrelCng_FreeEncoder(CngEncoderInst* inst) {
  delete inst;
  return 0;
}

int16_t KavrelCng_EncoderInit(CngEncoderInst* inst, int16_t sampleRateHz, int16_t sidIntervalMs,
                              int16_t order) {
  if (order < 1 || order > kCngMaxOrder) return Fail(inst, kCngBadOrder);
  if (sampleRateHz <= 0) return Fail(inst, kCngBadSampleRate);
  *inst = {};
  inst->order = order;
  inst->sampleRateHz = sampleRateHz;
  inst->sidIntervalMs = sidIntervalMs;
  inst->initFlag = true;
  return 0;
}

int16_t KavrelCng_Encode(CngEncoderInst* inst, const int16_t* speech, int16_t count, uint8_t* sid,
                         int16_t* sidLength, int16_t forceSid) {
  if (!inst->initFlag) return Fail(inst, kCngEncoderNotInitialised);
  if (count < 1 || count > kCngMaxBlockSamples) return Fail(inst, kCngBadLength);

  *sidLength = 0;
  const std::optional<cng::NoiseModel> block = Analyse(speech, count, inst->order);
  if (!block) return 0;
  if (forceSid != 0) {
    inst->smoothed = *block;
  } else {
    Smooth(inst->smoothed, *block);
  }
  inst->smoothed.energy = std::max(inst->smoothed.energy, 1);

  if (forceSid != 0 || inst->msSinceSid >= inst->sidIntervalMs) {
    *sidLength = static_cast<int16_t>(inst->order + 1);
    cng::WriteSid(inst->smoothed, {sid, static_cast<size_t>(*sidLength)});
    inst->msSinceSid = 0;
  }
  inst->msSinceSid += count * 1000 / inst->sampleRateHz;
  return *sidLength;
}

int16_t KavrelCng_GetEncoderErrorCode(const CngEncoderInst* inst) { return inst->errorCode; }

int16_t KavrelCng_Version(char* buffer) {
  constexpr auto kVersion = std::to_array("1.2.0\n");
  std::copy(kVersion.begin(), kVersion.end(), buffer);
  return 0;
}

}  // namespace kavrel
