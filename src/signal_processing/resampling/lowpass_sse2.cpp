#include "signal_processing/resampling/lowpass_sse2.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>

#include "signal_processing/resampling/allpass_sse2.h"

namespace kavrel {
namespace {

using namespace allpass_sse2;

constexpr size_t kLanes = 4;

__m128i LoadDelay(const BranchState* state, size_t delay) {
  const auto lane = [=](size_t i) { return static_cast<int32_t>(state[i][delay] + kFullScaleQ15); };
  return _mm_setr_epi32(lane(0), lane(1), lane(2), lane(3));
}

void SaveDelay(__m128i values, BranchState* state, size_t delay) {
  std::array<int32_t, kLanes> lanes;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes.data()), values);
  for (size_t i = 0; i < kLanes; ++i) state[i][delay] = SampleQ15{lanes[i]} - kFullScaleQ15;
}

// The first section's difference, between an input and an output within full scale, stays short
// of the largest 32-bit value by more than half of the step it is rounded to, so the rounding can
// be added before the shift. An input is always within full scale; an output that is not makes
// the result void anyway.
__m128i ShiftRoundedFromInput(__m128i difference) {
  const __m128i half = _mm_set1_epi32(1 << (kBranchCoefficientBits - 1));
  return _mm_srai_epi32(_mm_add_epi32(difference, half), kBranchCoefficientBits);
}

// Each lane's coefficient.
__m128i Coefficients(size_t section) {
  const int16_t first = kBranch1Q14[section];
  const int16_t second = kBranch2Q14[section];
  return LaneCoefficients(second, first, second, first);
}

// The branches' inputs: the previous odd sample, the even one twice, and the odd one.
__m128i NextInputs(const int16_t* pair, __m128i previous) {
  const __m128i halfUnits = _mm_set1_epi16(INT16_MIN);
  const __m128i offsetPair = _mm_xor_si128(_mm_loadu_si32(pair), halfUnits);
  const __m128i pairQ15 = _mm_srli_epi32(_mm_unpacklo_epi16(halfUnits, offsetPair), 1);
  const __m128i evenEvenOdd = _mm_shuffle_epi32(pairQ15, _MM_SHUFFLE(0, 1, 0, 0));
  return _mm_or_si128(_mm_slli_si128(evenEvenOdd, 4), _mm_srli_si128(previous, 12));
}

// The same from four consecutive samples, of which the last two are the pair: the previous odd
// sample comes from memory in place of from the previous inputs.
__m128i LaterInputs(const int16_t* quad) {
  const __m128i halfUnits = _mm_set1_epi16(INT16_MIN);
  const __m128i offsetQuad = _mm_xor_si128(_mm_loadu_si64(quad), halfUnits);
  const __m128i quadQ15 = _mm_srli_epi32(_mm_unpacklo_epi16(halfUnits, offsetQuad), 1);
  return _mm_shuffle_epi32(quadQ15, _MM_SHUFFLE(3, 2, 2, 1));
}

// Writes at sample scale: up to four 32-bit values, or up to four 16-bit values, which they fit
// while the filter is within full scale.
void Store(__m128i values, int count, int32_t* out) {
  if (count == 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), values);
  } else {
    _mm_storeu_si64(out, values);
  }
}
void Store(__m128i values, int count, int16_t* out) {
  const __m128i narrowed = _mm_packs_epi32(values, values);
  if (count == 4) {
    _mm_storeu_si64(out, narrowed);
  } else {
    _mm_storeu_si32(out, narrowed);
  }
}

// Writes the mean of the first two branches and that of the last two.
template <typename Sample>
void StoreOutputs(__m128i branches, Sample* out) {
  const __m128i halves = _mm_srai_epi32(branches, 1);
  const __m128i means = _mm_add_epi32(_mm_shuffle_epi32(halves, _MM_SHUFFLE(0, 0, 2, 0)),
                                      _mm_shuffle_epi32(halves, _MM_SHUFFLE(0, 0, 3, 1)));
  Store(_mm_srai_epi32(_mm_sub_epi32(means, _mm_set1_epi32(kFullScaleQ15)), 15), 2, out);
}

// The same for two consecutive pairs of inputs at once.
template <typename Sample>
void StoreOutputs(__m128i earlier, __m128i later, Sample* out) {
  const __m128 earlierHalves = _mm_castsi128_ps(_mm_srai_epi32(earlier, 1));
  const __m128 laterHalves = _mm_castsi128_ps(_mm_srai_epi32(later, 1));
  const __m128i firsts =
      _mm_castps_si128(_mm_shuffle_ps(earlierHalves, laterHalves, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i seconds =
      _mm_castps_si128(_mm_shuffle_ps(earlierHalves, laterHalves, _MM_SHUFFLE(3, 1, 3, 1)));
  const __m128i means = _mm_add_epi32(firsts, seconds);
  Store(_mm_srai_epi32(_mm_sub_epi32(means, _mm_set1_epi32(kFullScaleQ15)), 15), 4, out);
}

template <typename Sample>
bool Lowpass(const int16_t* in, int length, Sample* out, BranchState* state) {
  for (size_t i = 0; i < kLanes; ++i) {
    if (!std::all_of(state[i].begin(), state[i].end(),
                     [](SampleQ15 value) { return IsWithinFullScale(value); })) {
      return false;
    }
  }
  const __m128i c1 = Coefficients(0);
  const __m128i c2 = Coefficients(1);
  const __m128i c3 = Coefficients(2);
  __m128i x = LoadDelay(state, 0);
  __m128i y1 = LoadDelay(state, 1);
  __m128i y2 = LoadDelay(state, 2);
  __m128i y3 = LoadDelay(state, 3);
  __m128i signs = _mm_setzero_si128();

  const auto step = [&](__m128i newX) __attribute__((always_inline)) {
    const __m128i newY1 = MultiplyAdd(x, ShiftRoundedFromInput(_mm_sub_epi32(newX, y1)), c1);
    const __m128i newY2 = MultiplyAdd(y1, ShiftTowardZero(_mm_sub_epi32(newY1, y2)), c2);
    y3 = MultiplyAdd(y2, ShiftTowardZero(_mm_sub_epi32(newY2, y3)), c3);
    y2 = newY2;
    y1 = newY1;
    x = newX;
    signs = _mm_or_si128(signs, _mm_or_si128(y1, _mm_or_si128(y2, y3)));
    return y3;
  };
  // Two pairs a turn let the compiler rename the delays in place of copying each one, and share
  // the shuffles that put the outputs together.
  ptrdiff_t i = 0;
  if (length >= 4) {
    const __m128i earlier = step(NextInputs(in, x));
    StoreOutputs(earlier, step(LaterInputs(in)), out);
    i = 4;
  }
  for (; i + 3 < length; i += 4) {
    const __m128i earlier = step(LaterInputs(in + i - 2));
    StoreOutputs(earlier, step(LaterInputs(in + i)), out + i);
  }
  if (i + 1 < length)
    StoreOutputs(step(i == 0 ? NextInputs(in, x) : LaterInputs(in + i - 2)), out + i);
  if (_mm_movemask_ps(_mm_castsi128_ps(signs)) != 0) return false;

  SaveDelay(x, state, 0);
  SaveDelay(y1, state, 1);
  SaveDelay(y2, state, 2);
  SaveDelay(y3, state, 3);
  return true;
}

}  // namespace

bool LowpassWithinFullScale(const int16_t* in, int length, int32_t* out, BranchState* state) {
  return Lowpass(in, length, out, state);
}

bool LowpassWithinFullScale(const int16_t* in, int length, int16_t* out, BranchState* state) {
  return Lowpass(in, length, out, state);
}

}  // namespace kavrel
