#include "codecs/ilbc/concealment.h"

#include "codecs/ilbc/vector_math.h"

namespace kavrel::ilbc {
namespace {

constexpr int kPitchWindow = 60;
constexpr int kPitchReach = 3;

// A block is made from the one before it, so these gains accumulate over a loss.
constexpr int kSamplesPerLossGain = 320;
constexpr int32_t kLossGainsQ15[] = {32768, 29491, 22938, 16384, 0};
constexpr int kSilentAfterSamples = kSamplesPerLossGain * (std::size(kLossGainsQ15) - 1);
constexpr int kSamplesPerBlockGain = 80;
constexpr int32_t kBlockGainsQ15[] = {32768, 31130, 29491};

// The amplitude of the periodic part at correlations of 0, 1/8, ... 1. The best of several lags
// reaches 1/4 even in noise.
constexpr int kVoicingStepBits = 11;
constexpr auto kVoicingQ14 = ToFixed<14>({0.0, 0.0, 0.0, 0.4, 0.75, 0.95, 1.0, 1.0, 1.0});

int32_t PeriodicShareQ14(int32_t correlationQ14) {
  const int32_t position = std::min(correlationQ14, kUnityQ14 - 1);
  const int index = position >> kVoicingStepBits;
  const int32_t rest = position - (index << kVoicingStepBits);
  const int32_t rise = kVoicingQ14[index + 1] - kVoicingQ14[index];
  return kVoicingQ14[index] + (rise * rest >> kVoicingStepBits);
}

// Samples drawn at random from the recent excitation are white and have its level.
int16_t NextNoise(ConcealmentState& state) {
  state.seed = WrapTo<uint16_t>(state.seed * 31821u + 13849u);
  return state.history[kMaxBlockLength - 1 - (state.seed * kMaxLag >> 16)];
}

void Remember(ConcealmentState& state, std::span<const int16_t> excitation) {
  std::ranges::copy(excitation, MakeRoom<int16_t>(state.history, excitation.size()).begin());
}

}  // namespace

void RecordReceivedBlock(ConcealmentState& state, std::span<const int16_t> excitation,
                         const Polynomial& lastPolynomial) {
  Remember(state, excitation);
  state.polynomial = lastPolynomial;
  state.concealedSamples = 0;
}

void KavrelIlbc_ConcealLoss(ConcealmentState& state, int lag, std::span<int16_t> excitation) {
  const int length = static_cast<int>(excitation.size());
  if (state.concealedSamples == 0) {
    state.pitch = RefineLag(state.history, kPitchWindow, lag, kPitchReach);
  }
  state.concealedSamples = std::min(state.concealedSamples + length, kSilentAfterSamples + 1);
  const int32_t lossGainQ15 = kLossGainsQ15[(state.concealedSamples - 1) / kSamplesPerLossGain];

  // The two parts are uncorrelated, so it is their powers that add up to one.
  const int32_t periodicQ14 = PeriodicShareQ14(state.pitch.correlationQ14);
  const int32_t noiseQ14 = KavrelSpl_SqrtFloor(kUnityQ14 * kUnityQ14 - periodicQ14 * periodicQ14);
  const auto cycle = std::span(state.history).last(state.pitch.lag);
  for (int i = 0; i < length; ++i) {
    const int64_t mixQ14 = periodicQ14 * cycle[i % cycle.size()] + noiseQ14 * NextNoise(state);
    const int32_t gainQ15 = lossGainQ15 * kBlockGainsQ15[i / kSamplesPerBlockGain] >> 15;
    excitation[i] = SaturateTo<int16_t>(RoundingShiftRight(mixQ14 * gainQ15, 14 + 15));
  }
  Remember(state, excitation);
}

}  // namespace kavrel::ilbc
