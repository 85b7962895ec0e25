#include "signal_processing/resampling/halving_sse2.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>

#include "signal_processing/resampling/allpass_sse2.h"
#include "signal_processing/resampling/lowpass_sse2.h"

namespace kavrel {
namespace {

using namespace allpass_sse2;

constexpr int kBlockIn = 480;
constexpr int kGroups = kBlockIn / 3;  // Of the 3:2 stage, each one pair of the halving's inputs.

constexpr std::array<int16_t, 8> kTaps3To2 = {778, -2050, 1087, 23285, 12903, -3783, 441, 222};

bool IsSample(int32_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

// One delay of both branches of the halving filter as lanes (the branch of the even inputs first),
// twice over.
__m128i LoadDelay(const BranchState* state, size_t delay) {
  const __m128i lanes = _mm_setr_epi32(static_cast<int32_t>(state[0][delay] + kFullScaleQ15),
                                       static_cast<int32_t>(state[1][delay] + kFullScaleQ15), 0, 0);
  return _mm_unpacklo_epi64(lanes, lanes);
}

void SaveDelay(__m128i lanes, BranchState* state, size_t delay) {
  std::array<int32_t, 4> values;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(values.data()), lanes);
  state[0][delay] = SampleQ15{values[0]} - kFullScaleQ15;
  state[1][delay] = SampleQ15{values[1]} - kFullScaleQ15;
}

// The 3:2 stage and the halving filter after it. Each group of the 3:2 stage gives the two inputs
// of one output of the halving filter. Both branches of the halving filter run side by side, and
// its sections are staggered across the lanes, each a sample behind the one before: one vector
// holds the first section of both branches at sample n and the second at sample n - 1, another the
// third section at sample n - 2. No section then waits for another of the same step.
// `in` holds 16-bit samples, with the stage's history in front. The branch outputs of each sample
// go to `sums`, two lanes a sample.
bool Resample3To2AndHalve(const int16_t* in, int32_t* sums, BranchState* state) {
  for (size_t branch = 0; branch < 2; ++branch) {
    if (!std::all_of(state[branch].begin(), state[branch].end(),
                     [](SampleQ15 value) { return IsWithinFullScale(value); }))
      return false;
  }
  const auto& t = kTaps3To2;
  const __m128i forwardTaps = _mm_setr_epi16(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
  const __m128i backwardTaps = _mm_setr_epi16(t[7], t[6], t[5], t[4], t[3], t[2], t[1], t[0]);
  const __m128i halfPlusOffset = _mm_set1_epi32(ToSampleQ15(0) + kFullScaleQ15);
  const __m128i earlyCoefficients =
      LaneCoefficients(kBranch2Q14[0], kBranch1Q14[0], kBranch2Q14[1], kBranch1Q14[1]);
  const __m128i lateCoefficients =
      LaneCoefficients(kBranch2Q14[2], kBranch1Q14[2], kBranch2Q14[2], kBranch1Q14[2]);
  // The first section rounds, the second truncates toward zero.
  const __m128i earlyRoundingBits = _mm_setr_epi32(
      1 << (kBranchCoefficientBits - 1), 1 << (kBranchCoefficientBits - 1), INT32_MIN, INT32_MIN);

  // The two phases of the 3:2 stage for two groups: lanes 0 and 1 of the first group, 2 and 3 of
  // the next, plus the lanes' offset.
  const auto resampleTwo = [&](const int16_t* group) __attribute__((always_inline)) {
    const auto phases = [&](const int16_t* at) __attribute__((always_inline)) {
      const __m128i first =
          _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), forwardTaps);
      const __m128i second =
          _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1)), backwardTaps);
      return _mm_add_epi32(_mm_unpacklo_epi32(first, second), _mm_unpackhi_epi32(first, second));
    };
    const __m128i earlier = phases(group);
    const __m128i later = phases(group + 3);
    return _mm_add_epi32(
        _mm_add_epi32(_mm_unpacklo_epi64(earlier, later), _mm_unpackhi_epi64(earlier, later)),
        halfPlusOffset);
  };

  // early: the outputs of the first two sections; earlyIn: their inputs. late and lateIn: the same
  // for the third section, twice over.
  __m128i earlyIn = LoadDelay(state, 0);
  __m128i early = LoadDelay(state, 1);
  __m128i lateIn = LoadDelay(state, 2);
  __m128i late = LoadDelay(state, 3);
  const auto step = [&](__m128i x) __attribute__((always_inline)) {
    const __m128i newEarlyIn = _mm_unpacklo_epi64(x, early);
    const __m128i newLateIn = _mm_unpackhi_epi64(early, early);
    early = MultiplyAdd(earlyIn, ShiftPerLane(_mm_sub_epi32(newEarlyIn, early), earlyRoundingBits),
                        earlyCoefficients);
    late = MultiplyAdd(lateIn, ShiftTowardZero(_mm_sub_epi32(newLateIn, late)), lateCoefficients);
    earlyIn = newEarlyIn;
    lateIn = newLateIn;
  };

  // Fill the stagger: the later sections of the first two samples have their previous outputs in
  // the state, and the state has no older ones.
  const __m128i secondOutputs = lateIn;
  __m128i inputs = resampleTwo(in);
  step(inputs);
  early = _mm_unpacklo_epi64(early, secondOutputs);
  __m128i signs = _mm_or_si128(inputs, early);
  step(_mm_unpackhi_epi64(inputs, inputs));
  late = LoadDelay(state, 3);
  signs = _mm_or_si128(signs, early);

  for (int group = 2; group < kGroups; group += 2) {
    inputs = resampleTwo(in + 3 * group);
    signs = _mm_or_si128(signs, inputs);
    step(inputs);
    signs = _mm_or_si128(signs, _mm_or_si128(early, late));
    _mm_storeu_si64(sums + 2 * (group - 2), late);
    step(_mm_unpackhi_epi64(inputs, inputs));
    signs = _mm_or_si128(signs, _mm_or_si128(early, late));
    _mm_storeu_si64(sums + 2 * (group - 1), late);
  }
  // Drain the stagger. The first input goes in once more, so that earlyIn keeps it.
  step(_mm_unpacklo_epi64(earlyIn, earlyIn));
  const __m128i drained = _mm_unpackhi_epi64(early, early);
  signs = _mm_or_si128(signs, _mm_or_si128(drained, late));
  _mm_storeu_si64(sums + 2 * (kGroups - 2), late);
  const __m128i lastInputs = earlyIn;
  step(earlyIn);
  signs = _mm_or_si128(signs, late);
  _mm_storeu_si64(sums + 2 * (kGroups - 1), late);
  if (_mm_movemask_ps(_mm_castsi128_ps(signs)) != 0) return false;

  SaveDelay(lastInputs, state, 0);
  SaveDelay(_mm_unpackhi_epi64(lastInputs, lastInputs), state, 1);
  SaveDelay(drained, state, 2);
  SaveDelay(late, state, 3);
  return true;
}

// out[n] is the mean of sums[2n] and sums[2n + 1], at sample scale.
void StoreMeans(const int32_t* sums, int16_t* out) {
  const __m128i offset = _mm_set1_epi32(kFullScaleQ15);
  const auto means = [&](const int32_t* four) __attribute__((always_inline)) {
    const __m128 earlier = _mm_castsi128_ps(
        _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(four)), 1));
    const __m128 later = _mm_castsi128_ps(
        _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(four + 4)), 1));
    const __m128i evens = _mm_castps_si128(_mm_shuffle_ps(earlier, later, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odds = _mm_castps_si128(_mm_shuffle_ps(earlier, later, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_srai_epi32(_mm_sub_epi32(_mm_add_epi32(evens, odds), offset), 15);
  };
  for (int n = 0; n < kGroups; n += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n),
                     _mm_packs_epi32(means(sums + 2 * n), means(sums + 2 * n + 8)));
  }
}

}  // namespace

bool Resample48To16WithinFullScale(const int16_t* in, int16_t* out, ConverterState* state) {
  if (!std::all_of(state->firHistory.begin(), state->firHistory.end(), IsSample)) return false;
  std::array<int16_t, kFirHistory + kBlockIn> filtered;
  std::copy(state->firHistory.begin(), state->firHistory.end(), filtered.begin());
  std::array<BranchState, 4> firstStage = state->firstStage;
  if (!LowpassWithinFullScale(in, kBlockIn, filtered.data() + kFirHistory, firstStage.data())) {
    return false;
  }
  std::array<BranchState, 2> lastStage = state->lastStage;
  std::array<int32_t, 2 * kGroups> sums;
  if (!Resample3To2AndHalve(filtered.data(), sums.data(), lastStage.data())) return false;
  StoreMeans(sums.data(), out);

  state->firstStage = firstStage;
  state->lastStage = lastStage;
  std::copy_n(filtered.end() - kFirHistory, kFirHistory, state->firHistory.begin());
  return true;
}

}  // namespace kavrel
