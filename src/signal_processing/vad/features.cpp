#include "signal_processing/vad/features.h"

#include <algorithm>

#include "signal_processing/arithmetic.h"
#include "signal_processing/correlation.h"

namespace kavrel::vad {
namespace {

// The all-pass coefficients of a half-band pair, 0.64 and 0.17.
constexpr int32_t kUpperAllpassQ13 = 5243;
constexpr int32_t kLowerAllpassQ13 = 1392;
constexpr int32_t kUpperAllpassQ15 = 20972;
constexpr int32_t kLowerAllpassQ15 = 5571;

// These make up for the samples that each band has lost to decimation.
constexpr std::array<int16_t, kBands> kLevelOffsetDbQ4 = {368, 368, 272, 176, 176, 176};

// 10 * log10(2): the decibels in one doubling of energy.
constexpr int32_t kDbPerDoublingQ13 = 24660;

// A signal at half the rate of the one that it was split from.
struct Band {
  std::array<int16_t, kMaxFrameSamples / 2> storage;
  size_t length = 0;

  std::span<int16_t> Samples() { return {storage.data(), length}; }
};

struct BandPair {
  Band high;  // Its spectrum is mirrored.
  Band low;
};

// An all-pass section with a gain of one half.
int16_t HalvingAllpass(int16_t x, int32_t coefficientQ13, int32_t& state) {
  const int16_t y = WrapTo<int16_t>(((x * coefficientQ13) >> 14) + (state >> 1));
  state = x - ((y * coefficientQ13) >> 12);
  return y;
}

// Filters in[0], in[2], ... with a gain of one half.
void KavrelVad_FirstOrderAllpass(std::span<const int16_t> in, int32_t coefficientQ15,
                                 int16_t& state, std::span<int16_t> out) {
  int32_t sum = WrapShiftLeft32(state, 16);
  for (size_t i = 0; i < out.size(); ++i) {
    const int16_t x = in[2 * i];
    out[i] = WrapTo<int16_t>(WrapAdd32(sum, coefficientQ15 * x) >> 16);
    sum = WrapShiftLeft32(x * 16384 - coefficientQ15 * out[i], 1);
  }
  state = WrapTo<int16_t>(sum >> 16);
}

BandPair KavrelVad_HalfbandSplit(std::span<const int16_t> in, SplitState& state) {
  BandPair bands;
  bands.high.length = bands.low.length = in.size() / 2;
  const std::span<int16_t> high = bands.high.Samples();
  const std::span<int16_t> low = bands.low.Samples();
  KavrelVad_FirstOrderAllpass(in, kUpperAllpassQ15, state.upper, high);
  KavrelVad_FirstOrderAllpass(in.subspan(1), kLowerAllpassQ15, state.lower, low);
  for (size_t i = 0; i < high.size(); ++i) {
    const int16_t upper = high[i];
    high[i] = WrapTo<int16_t>(upper - low[i]);
    low[i] = WrapTo<int16_t>(upper + low[i]);
  }
  return bands;
}

// Removes hum below 80 Hz from the lowest band. The coefficients are in Q14.
void KavrelVad_LowBandHighpass(std::span<int16_t> signal, HighpassState& state) {
  for (int16_t& sample : signal) {
    const int16_t y = WrapTo<int16_t>(
        (6631 * (sample - 2 * state.x1 + state.x2) + 7756 * state.y1 - 5620 * state.y2) >> 14);
    state = {.x1 = sample, .x2 = state.x1, .y1 = y, .y2 = state.y1};
    sample = y;
  }
}

// The logarithm of a positive value, linear between powers of two.
int32_t Log2Q10(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  const int zeros = KavrelSpl_NormUint32(bits);
  return (31 - zeros) * 1024 + static_cast<int32_t>(((bits << zeros) >> 21) & 1023);
}

// Enters one band into the features.
void KavrelVad_SubbandLogEnergy(std::span<const int16_t> signal, size_t band, Features& features) {
  features.levelDbQ4[band] = kLevelOffsetDbQ4[band];
  int exponent = 0;
  const int32_t energy =
      KavrelSpl_Energy(signal.data(), static_cast<int>(signal.size()), &exponent);
  if (energy == 0) return;

  const int excessBits = 16 - KavrelSpl_NormInt32(energy);
  const int32_t mantissa = WrapShiftLeft32(energy, -excessBits);  // 15 bits.
  exponent += excessBits;
  const int32_t dbQ4 =
      ((exponent * kDbPerDoublingQ13) >> 9) + ((Log2Q10(mantissa) * kDbPerDoublingQ13) >> 19);
  features.levelDbQ4[band] = WrapTo<int16_t>(std::max(dbQ4, 0) + kLevelOffsetDbQ4[band]);

  if (features.totalEnergy <= kSilentEnergy) {
    constexpr int kEnough = kSilentEnergy + 1;
    features.totalEnergy += exponent > 0 ? kEnough : std::min(mantissa >> -exponent, kEnough);
  }
}

}  // namespace

std::span<int16_t> KavrelVad_HalveRate(std::span<const int16_t> in, std::span<int16_t> out,
                                       HalvingState& state) {
  out = out.first(in.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = WrapTo<int16_t>(HalvingAllpass(in[2 * i], kUpperAllpassQ13, state[0]) +
                             HalvingAllpass(in[2 * i + 1], kLowerAllpassQ13, state[1]));
  }
  return out;
}

Features KavrelVad_SubbandFeatures(std::span<const int16_t> frame, FilterBankState& state) {
  BandPair at2000Hz = KavrelVad_HalfbandSplit(frame, state.splits[0]);
  BandPair at3000Hz = KavrelVad_HalfbandSplit(at2000Hz.high.Samples(), state.splits[1]);
  BandPair at1000Hz = KavrelVad_HalfbandSplit(at2000Hz.low.Samples(), state.splits[2]);
  BandPair at500Hz = KavrelVad_HalfbandSplit(at1000Hz.low.Samples(), state.splits[3]);
  BandPair at250Hz = KavrelVad_HalfbandSplit(at500Hz.low.Samples(), state.splits[4]);
  KavrelVad_LowBandHighpass(at250Hz.low.Samples(), state.highpass);

  Features features;
  KavrelVad_SubbandLogEnergy(at3000Hz.high.Samples(), 5, features);
  KavrelVad_SubbandLogEnergy(at3000Hz.low.Samples(), 4, features);
  KavrelVad_SubbandLogEnergy(at1000Hz.high.Samples(), 3, features);
  KavrelVad_SubbandLogEnergy(at500Hz.high.Samples(), 2, features);
  KavrelVad_SubbandLogEnergy(at250Hz.high.Samples(), 1, features);
  KavrelVad_SubbandLogEnergy(at250Hz.low.Samples(), 0, features);
  return features;
}

}  // namespace kavrel::vad
