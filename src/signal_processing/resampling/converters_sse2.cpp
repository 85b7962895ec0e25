#include "signal_processing/resampling/converters_sse2.h"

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
constexpr int kDoublingBlockIn = 160;
constexpr int kDoublingGroups = 2 * kDoublingBlockIn / 4;  // Of the 4:3 stage.

using EightTapsQ15 = std::array<int16_t, 8>;
constexpr EightTapsQ15 kTaps3To2 = {778, -2050, 1087, 23285, 12903, -3783, 441, 222};
constexpr EightTapsQ15 kOuterTaps4To3 = {767, -2362, 2434, 24406, 10620, -3838, 721, 90};
constexpr EightTapsQ15 kCentreTaps4To3 = {386, -381, -2646, 19062, 19062, -2646, -381, 386};

[[gnu::always_inline]] inline __m128i TapLanes(const EightTapsQ15& t) {
  return _mm_setr_epi16(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
}
[[gnu::always_inline]] inline __m128i ReversedTapLanes(const EightTapsQ15& t) {
  return _mm_setr_epi16(t[7], t[6], t[5], t[4], t[3], t[2], t[1], t[0]);
}

// Eight taps on eight 16-bit samples, in four lanes of partial sums.
[[gnu::always_inline]] inline __m128i PartialSums(const int16_t* at, __m128i taps) {
  return _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), taps);
}

// Lane k of v in every lane.
template <int kLane>
[[gnu::always_inline]] inline __m128i Broadcast(__m128i v) {
  return _mm_shuffle_epi32(v, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
}

bool IsSample(int32_t value) { return value >= INT16_MIN && value <= INT16_MAX; }

[[gnu::always_inline]] inline bool IsWithinFullScale(const BranchState& branch) {
  return std::all_of(branch.begin(), branch.end(),
                     [](SampleQ15 value) { return allpass_sse2::IsWithinFullScale(value); });
}

// Two branches of three all-pass sections side by side, the first in lane 0 and the second in
// lane 1, with their sections staggered across the lanes, each a sample behind the one before: one
// vector holds the first section of both branches at sample n and the second at sample n - 1,
// another the third section at sample n - 2, twice over. No section then waits for another of the
// same step. The first two steps fill the stagger and two more drain it.
class StaggeredBranches {
 public:
  StaggeredBranches(BranchState& first, BranchState& second,
                    const std::array<int16_t, 3>& firstCoefficients,
                    const std::array<int16_t, 3>& secondCoefficients)
      : _first(first),
        _second(second),
        _earlyCoefficients(LaneCoefficients(firstCoefficients[0], secondCoefficients[0],
                                            firstCoefficients[1], secondCoefficients[1])),
        _lateCoefficients(LaneCoefficients(firstCoefficients[2], secondCoefficients[2],
                                           firstCoefficients[2], secondCoefficients[2])),
        _earlyIn(LoadDelay(0)),
        _early(LoadDelay(1)),
        _lateIn(LoadDelay(2)),
        _late(LoadDelay(3)) {}

  /// x holds the two branches' inputs in lanes 0 and 1.
  [[gnu::always_inline]] void Step(__m128i x) {
    // The first section rounds, the second truncates toward zero.
    const __m128i earlyRoundingBits = _mm_setr_epi32(
        1 << (kBranchCoefficientBits - 1), 1 << (kBranchCoefficientBits - 1), INT32_MIN, INT32_MIN);
    const __m128i newEarlyIn = _mm_unpacklo_epi64(x, _early);
    const __m128i newLateIn = _mm_unpackhi_epi64(_early, _early);
    _early =
        MultiplyAdd(_earlyIn, ShiftPerLane(_mm_sub_epi32(newEarlyIn, _early), earlyRoundingBits),
                    _earlyCoefficients);
    _late =
        MultiplyAdd(_lateIn, ShiftTowardZero(_mm_sub_epi32(newLateIn, _late)), _lateCoefficients);
    _earlyIn = newEarlyIn;
    _lateIn = newLateIn;
  }

  /// The first two steps. Returns what they computed that is to be checked for full scale.
  [[gnu::always_inline]] __m128i Fill(__m128i firstX, __m128i secondX) {
    const __m128i secondOutputs = _lateIn;
    Step(firstX);
    _early = _mm_unpacklo_epi64(_early, secondOutputs);
    const __m128i outputs = _early;
    Step(secondX);
    _late = LoadDelay(3);
    return _mm_or_si128(outputs, _early);
  }

  /// A step after the filling, which stores both branches' outputs of the third section, two steps
  /// behind, at `to`. Returns what it computed that is to be checked for full scale.
  [[gnu::always_inline]] __m128i StepInto(__m128i x, int32_t* to) {
    Step(x);
    _mm_storeu_si64(to, _late);
    return _mm_or_si128(_early, _late);
  }

  /// Both steps of draining, which store the last outputs at `to` and `to + 2`. Returns what is to
  /// be checked.
  [[gnu::always_inline]] __m128i DrainInto(int32_t* to) {
    const __m128i first = BeginDrain();
    _mm_storeu_si64(to, _late);
    const __m128i second = EndDrain();
    _mm_storeu_si64(to + 2, _late);
    return _mm_or_si128(first, second);
  }

  void Save() {
    SaveDelay(_lastInputs, 0);
    SaveDelay(_mm_unpackhi_epi64(_lastInputs, _lastInputs), 1);
    SaveDelay(_drained, 2);
    SaveDelay(_late, 3);
  }

 private:
  // The first step of draining, returning what is to be checked. The last input goes in once more,
  // so that the inputs kept are the last ones.
  [[gnu::always_inline]] __m128i BeginDrain() {
    Step(_mm_unpacklo_epi64(_earlyIn, _earlyIn));
    _lastInputs = _earlyIn;
    _drained = _mm_unpackhi_epi64(_early, _early);
    return _mm_or_si128(_drained, _late);
  }

  // The second step of draining, returning what is to be checked.
  [[gnu::always_inline]] __m128i EndDrain() {
    Step(_earlyIn);
    return _late;
  }

  __m128i LoadDelay(size_t delay) const {
    const __m128i lanes =
        _mm_setr_epi32(static_cast<int32_t>(_first[delay] + kFullScaleQ15),
                       static_cast<int32_t>(_second[delay] + kFullScaleQ15), 0, 0);
    return _mm_unpacklo_epi64(lanes, lanes);
  }

  void SaveDelay(__m128i lanes, size_t delay) {
    std::array<int32_t, 4> values;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(values.data()), lanes);
    _first[delay] = SampleQ15{values[0]} - kFullScaleQ15;
    _second[delay] = SampleQ15{values[1]} - kFullScaleQ15;
  }

  BranchState& _first;
  BranchState& _second;
  __m128i _earlyCoefficients;
  __m128i _lateCoefficients;
  // _early: the outputs of the first two sections; _earlyIn: their inputs. _late and _lateIn: the
  // same for the third section.
  __m128i _earlyIn;
  __m128i _early;
  __m128i _lateIn;
  __m128i _late;
  __m128i _lastInputs = _mm_setzero_si128();
  __m128i _drained = _mm_setzero_si128();
};

// The 3:2 stage and the halving filter after it. Each group of the 3:2 stage gives the two inputs
// of one output of the halving filter: its even input goes through the second branch (state[0]),
// the odd one through the first (state[1]). `in` holds 16-bit samples, with the stage's history
// in front. The branch outputs of each sample go to `sums`, two lanes a sample.
bool Resample3To2AndHalve(const int16_t* in, int32_t* sums, BranchState* state) {
  if (!IsWithinFullScale(state[0]) || !IsWithinFullScale(state[1])) return false;
  const __m128i forwardTaps = TapLanes(kTaps3To2);
  const __m128i backwardTaps = ReversedTapLanes(kTaps3To2);
  const __m128i halfPlusOffset = _mm_set1_epi32(ToSampleQ15(0) + kFullScaleQ15);
  // The two phases of the 3:2 stage for two groups: lanes 0 and 1 of the first group, 2 and 3 of
  // the next, plus the lanes' offset.
  const auto resampleTwo = [&](const int16_t* group) __attribute__((always_inline)) {
    const auto phases = [&](const int16_t* at) __attribute__((always_inline)) {
      const __m128i first = PartialSums(at, forwardTaps);
      const __m128i second = PartialSums(at + 1, backwardTaps);
      return _mm_add_epi32(_mm_unpacklo_epi32(first, second), _mm_unpackhi_epi32(first, second));
    };
    const __m128i earlier = phases(group);
    const __m128i later = phases(group + 3);
    return _mm_add_epi32(
        _mm_add_epi32(_mm_unpacklo_epi64(earlier, later), _mm_unpackhi_epi64(earlier, later)),
        halfPlusOffset);
  };

  StaggeredBranches branches(state[0], state[1], kBranch2Q14, kBranch1Q14);
  __m128i inputs = resampleTwo(in);
  __m128i signs = _mm_or_si128(inputs, branches.Fill(inputs, _mm_unpackhi_epi64(inputs, inputs)));
  for (int group = 2; group < kGroups; group += 2) {
    inputs = resampleTwo(in + 3 * group);
    signs = _mm_or_si128(signs, inputs);
    signs = _mm_or_si128(signs, branches.StepInto(inputs, sums + 2 * (group - 2)));
    signs = _mm_or_si128(
        signs, branches.StepInto(_mm_unpackhi_epi64(inputs, inputs), sums + 2 * (group - 1)));
  }
  signs = _mm_or_si128(signs, branches.DrainInto(sums + 2 * (kGroups - 2)));
  if (_mm_movemask_ps(_mm_castsi128_ps(signs)) != 0) return false;
  branches.Save();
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

// The 4:3 stage and the doubling filter after it. Each group of the 4:3 stage gives three inputs,
// each of which goes through both branches of the doubling filter: the first (state[1]) gives the
// even output and the second (state[0]) the odd one. `in` holds 16-bit samples, with the stage's
// history in front. The branch outputs go to `sums`, two lanes an input.
bool Resample4To3AndDouble(const int16_t* in, int32_t* sums, BranchState* state) {
  if (!IsWithinFullScale(state[0]) || !IsWithinFullScale(state[1])) return false;
  const __m128i outerTaps = TapLanes(kOuterTaps4To3);
  const __m128i centreTaps = TapLanes(kCentreTaps4To3);
  const __m128i reversedTaps = ReversedTapLanes(kOuterTaps4To3);
  const __m128i halfPlusOffset = _mm_set1_epi32(ToSampleQ15(0) + kFullScaleQ15);
  // The three phases of a group in lanes 0 to 2, and the third again in lane 3, plus the lanes'
  // offset.
  const auto resample = [&](const int16_t* group) __attribute__((always_inline)) {
    const __m128i first = PartialSums(group, outerTaps);
    const __m128i second = PartialSums(group + 1, centreTaps);
    const __m128i third = PartialSums(group + 2, reversedTaps);
    const __m128i firstTwo =
        _mm_add_epi32(_mm_unpacklo_epi32(first, second), _mm_unpackhi_epi32(first, second));
    const __m128i thirdTwice =
        _mm_add_epi32(_mm_unpacklo_epi32(third, third), _mm_unpackhi_epi32(third, third));
    return _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi64(firstTwo, thirdTwice),
                                       _mm_unpackhi_epi64(firstTwo, thirdTwice)),
                         halfPlusOffset);
  };
  // Each phase of a group goes into the branches in lanes 0 and 1.
  StaggeredBranches branches(state[1], state[0], kBranch1Q14, kBranch2Q14);
  __m128i inputs = resample(in);
  __m128i signs = _mm_or_si128(inputs, branches.Fill(Broadcast<0>(inputs), Broadcast<1>(inputs)));
  signs = _mm_or_si128(signs, branches.StepInto(Broadcast<2>(inputs), sums));
  for (int group = 1; group < kDoublingGroups; ++group) {
    inputs = resample(in + 4 * group);
    signs = _mm_or_si128(signs, inputs);
    int32_t* to = sums + 6 * group - 4;
    signs = _mm_or_si128(signs, branches.StepInto(Broadcast<0>(inputs), to));
    signs = _mm_or_si128(signs, branches.StepInto(Broadcast<1>(inputs), to + 2));
    signs = _mm_or_si128(signs, branches.StepInto(Broadcast<2>(inputs), to + 4));
  }
  constexpr int kInputs = 3 * kDoublingGroups;
  signs = _mm_or_si128(signs, branches.DrainInto(sums + 2 * (kInputs - 2)));
  if (_mm_movemask_ps(_mm_castsi128_ps(signs)) != 0) return false;
  branches.Save();
  return true;
}

// The doubling of 16-bit samples before the 4:3 stage. Each sample goes through both branches:
// the first (state[1]) gives the even output and the second (state[0]) the odd one. The branch
// outputs go to `sums`, two lanes a sample.
bool DoubleSamples(const int16_t* in, int32_t* sums, BranchState* state) {
  if (!IsWithinFullScale(state[0]) || !IsWithinFullScale(state[1])) return false;
  // Four samples in Q15 with the half unit, plus the lanes' offset.
  const auto load = [](const int16_t* four) __attribute__((always_inline)) {
    const __m128i halfUnits = _mm_set1_epi16(INT16_MIN);
    const __m128i offsetSamples = _mm_xor_si128(_mm_loadu_si64(four), halfUnits);
    return _mm_srli_epi32(_mm_unpacklo_epi16(halfUnits, offsetSamples), 1);
  };
  // Each sample goes into the branches in lanes 0 and 1.
  StaggeredBranches branches(state[1], state[0], kBranch1Q14, kBranch2Q14);
  __m128i samples = load(in);
  __m128i signs = branches.Fill(Broadcast<0>(samples), Broadcast<1>(samples));
  signs = _mm_or_si128(signs, branches.StepInto(Broadcast<2>(samples), sums));
  signs = _mm_or_si128(signs, branches.StepInto(Broadcast<3>(samples), sums + 2));
  for (int n = 4; n < kDoublingBlockIn; n += 4) {
    samples = load(in + n);
    int32_t* to = sums + 2 * (n - 2);
    signs = _mm_or_si128(signs, branches.StepInto(Broadcast<0>(samples), to));
    signs = _mm_or_si128(signs, branches.StepInto(Broadcast<1>(samples), to + 2));
    signs = _mm_or_si128(signs, branches.StepInto(Broadcast<2>(samples), to + 4));
    signs = _mm_or_si128(signs, branches.StepInto(Broadcast<3>(samples), to + 6));
  }
  signs = _mm_or_si128(signs, branches.DrainInto(sums + 2 * (kDoublingBlockIn - 2)));
  if (_mm_movemask_ps(_mm_castsi128_ps(signs)) != 0) return false;
  branches.Save();
  return true;
}

// out[n] is sums[n] at sample scale.
void StoreSamples(const int32_t* sums, int count, int16_t* out) {
  const __m128i offset = _mm_set1_epi32(kFullScaleQ15);
  const auto samples = [&](const int32_t* four) __attribute__((always_inline)) {
    const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(four));
    return _mm_srai_epi32(_mm_sub_epi32(values, offset), 15);
  };
  for (int n = 0; n < count; n += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n),
                     _mm_packs_epi32(samples(sums + n), samples(sums + n + 4)));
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

bool Resample16To48WithinFullScale(const int16_t* in, int16_t* out, ConverterState* state) {
  if (!std::all_of(state->firHistory.begin(), state->firHistory.end(), IsSample)) return false;
  std::array<int32_t, 2 * kDoublingBlockIn> doubledSums;
  std::array<BranchState, 4> firstStage = state->firstStage;
  if (!DoubleSamples(in, doubledSums.data(), firstStage.data())) return false;
  // Within full scale, the doubled samples fit 16 bits.
  std::array<int16_t, kFirHistory + 2 * kDoublingBlockIn> doubled;
  std::copy(state->firHistory.begin(), state->firHistory.end(), doubled.begin());
  StoreSamples(doubledSums.data(), static_cast<int>(doubledSums.size()),
               doubled.data() + kFirHistory);

  std::array<BranchState, 2> lastStage = state->lastStage;
  std::array<int32_t, 6 * kDoublingGroups> sums;
  if (!Resample4To3AndDouble(doubled.data(), sums.data(), lastStage.data())) return false;
  StoreSamples(sums.data(), static_cast<int>(sums.size()), out);

  state->firstStage = firstStage;
  state->lastStage = lastStage;
  std::copy_n(doubled.end() - kFirHistory, kFirHistory, state->firHistory.begin());
  return true;
}

}  // namespace kavrel
