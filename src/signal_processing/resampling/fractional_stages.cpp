#include <emmintrin.h>

#include <cstddef>

#include "platform/wrapping.h"
#include "signal_processing/resampling/converter_stages.h"

namespace kavrel {
namespace {

using EightTapsQ15 = std::array<int16_t, 8>;

constexpr EightTapsQ15 kTaps3To2 = {778, -2050, 1087, 23285, 12903, -3783, 441, 222};
constexpr EightTapsQ15 kOuterTaps4To3 = {767, -2362, 2434, 24406, 10620, -3838, 721, 90};
constexpr EightTapsQ15 kCentreTaps4To3 = {386, -381, -2646, 19062, 19062, -2646, -381, 386};
constexpr NineTapsQ15 kCentreTaps11To8 = {-156, 974, -3863, 18603, 21691, -6246, 2353, -712, 126};

// Outputs n and (group size - n) of a group, and the inputs at which their taps start.
struct PhasePair {
  int forwardStart;
  int backwardStart;
  NineTapsQ15 taps;
};

constexpr std::array<PhasePair, 3> kPairs11To8 = {{
    {0, 17, {117, -669, 2245, -6183, 26267, 13529, -3245, 845, -138}},
    {2, 15, {-101, 612, -2283, 8532, 29790, -5138, 1789, -524, 91}},
    {3, 14, {50, -292, 1016, -3064, 32010, 3933, -1147, 315, -53}},
}};

constexpr std::array<PhasePair, 5> kPairs16To11 = {{
    {0, 22, {127, -712, 2359, -6333, 23456, 16775, -3695, 945, -154}},
    {2, 20, {-39, 230, -830, 2785, 32366, -2324, 760, -218, 38}},
    {3, 19, {117, -663, 2222, -6133, 26634, 13070, -3174, 831, -137}},
    {5, 17, {-77, 457, -1677, 5958, 31175, -4136, 1405, -408, 71}},
    {6, 16, {98, -560, 1900, -5406, 29240, 9423, -2480, 663, -110}},
}};

// The first output of an 11:8 or 16:11 group falls exactly on this input.
constexpr int kAlignedInput = 3;

enum Direction { kForward = 1, kBackward = -1 };

template <size_t Count>
SampleQ15 ApplyTaps(const std::array<int16_t, Count>& taps, const int32_t* in,
                    Direction direction) {
  SampleQ15 sum = ToSampleQ15(0);
#pragma GCC unroll 9
  for (size_t k = 0; k < Count; ++k) {
    sum += SampleQ15{taps[k]} * in[static_cast<ptrdiff_t>(k) * direction];
  }
  return sum;
}

// Writes every paired output of a group of `size` outputs.
template <size_t Count, typename Sample, typename DualDotProduct>
void ApplyPairs(const std::array<PhasePair, Count>& pairs, const int32_t* in, Sample* out,
                size_t size, DualDotProduct dualDotProduct) {
  for (size_t n = 1; n <= Count; ++n) {
    const PhasePair& pair = pairs[n - 1];
    dualDotProduct(in + pair.forwardStart, in + pair.backwardStart, pair.taps, out + n,
                   out + (size - n));
  }
}

// Eight values as 16-bit lanes, saturated.
__m128i LoadNarrowed(const int32_t* in) {
  return _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4)));
}

// A phase's eight taps as 16-bit lanes, in order or reversed.
[[gnu::always_inline]] inline __m128i TapLanes(const EightTapsQ15& t) {
  return _mm_setr_epi16(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
}
[[gnu::always_inline]] inline __m128i ReversedTapLanes(const EightTapsQ15& t) {
  return _mm_setr_epi16(t[7], t[6], t[5], t[4], t[3], t[2], t[1], t[0]);
}

// Outputs 0 and 1 of a group of the narrow stages: the eight taps of `firstTaps` from in[0] on and
// those of `secondTaps` from in[1] on, each plus `half`, extended to 64 bits.
[[gnu::always_inline]] inline void FirstTwoOutputs(const int32_t* in, SampleQ15* out,
                                                   __m128i firstTaps, __m128i secondTaps,
                                                   __m128i half) {
  const __m128i first = _mm_madd_epi16(LoadNarrowed(in), firstTaps);
  const __m128i second = _mm_madd_epi16(LoadNarrowed(in + 1), secondTaps);
  // Add up the four lanes of each, side by side.
  const __m128i pairs =
      _mm_add_epi32(_mm_unpacklo_epi32(first, second), _mm_unpackhi_epi32(first, second));
  const __m128i sums = _mm_add_epi32(_mm_add_epi32(pairs, _mm_srli_si128(pairs, 8)), half);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_unpacklo_epi32(sums, _mm_srai_epi32(sums, 31)));
}

bool FitInt16(const int32_t* values, int count) {
  uint32_t bits = 0;
  for (int i = 0; i < count; ++i) bits |= static_cast<uint32_t>(values[i]) + 0x8000U;
  return bits <= UINT16_MAX;
}

// The 3:2 stage for input that has not overshot 16 bits, where all taps of a phase take one
// instruction and their sum fits 32 bits.
void Resample3To2Narrow(const int32_t* in, SampleQ15* out, int groups) {
  const __m128i forward = TapLanes(kTaps3To2);
  const __m128i backward = ReversedTapLanes(kTaps3To2);
  const __m128i half = _mm_set1_epi32(ToSampleQ15(0));
  for (int group = 0; group < groups; ++group, in += 3, out += 2) {
    FirstTwoOutputs(in, out, forward, backward, half);
  }
}

// The 4:3 stage on the same terms. Its backward phase is the forward one reversed.
void Resample4To3Narrow(const int32_t* in, SampleQ15* out, int groups) {
  const __m128i outer = TapLanes(kOuterTaps4To3);
  const __m128i centre = TapLanes(kCentreTaps4To3);
  const __m128i reversed = ReversedTapLanes(kOuterTaps4To3);
  const __m128i half = _mm_set1_epi32(ToSampleQ15(0));
  for (int group = 0; group < groups; ++group, in += 4, out += 3) {
    FirstTwoOutputs(in, out, outer, centre, half);
    const __m128i third = _mm_madd_epi16(LoadNarrowed(in + 2), reversed);
    // The four lanes of the third summed.
    const __m128i thirdPairs = _mm_add_epi32(third, _mm_srli_si128(third, 8));
    const __m128i thirdSum =
        _mm_add_epi32(_mm_add_epi32(thirdPairs, _mm_srli_si128(thirdPairs, 4)), half);
    out[2] = SampleQ15{_mm_cvtsi128_si32(thirdSum)};
  }
}

}  // namespace

void KavrelSpl_DualDotProduct9Int32(const int32_t* forward, const int32_t* backward,
                                    const NineTapsQ15& taps, SampleQ15* outForward,
                                    SampleQ15* outBackward) {
  *outForward = ApplyTaps(taps, forward, kForward);
  *outBackward = ApplyTaps(taps, backward, kBackward);
}

void KavrelSpl_DualDotProduct9ToInt16(const int32_t* forward, const int32_t* backward,
                                      const NineTapsQ15& taps, int16_t* outForward,
                                      int16_t* outBackward) {
  *outForward = SaturateTo<int16_t>(ApplyTaps(taps, forward, kForward) >> 15);
  *outBackward = SaturateTo<int16_t>(ApplyTaps(taps, backward, kBackward) >> 15);
}

void KavrelSpl_Resample3To2Int32(const int32_t* in, SampleQ15* out, int groups) {
  if (FitInt16(in, kFirHistory + 3 * groups)) {
    Resample3To2Narrow(in, out, groups);
    return;
  }
  for (int group = 0; group < groups; ++group, in += 3, out += 2) {
    out[0] = ApplyTaps(kTaps3To2, in, kForward);
    out[1] = ApplyTaps(kTaps3To2, in + 8, kBackward);
  }
}

void KavrelSpl_Resample4To3Int32(const int32_t* in, SampleQ15* out, int groups) {
  if (FitInt16(in, kFirHistory + 4 * groups)) {
    Resample4To3Narrow(in, out, groups);
    return;
  }
  for (int group = 0; group < groups; ++group, in += 4, out += 3) {
    out[0] = ApplyTaps(kOuterTaps4To3, in, kForward);
    out[1] = ApplyTaps(kCentreTaps4To3, in + 1, kForward);
    out[2] = ApplyTaps(kOuterTaps4To3, in + 9, kBackward);
  }
}

void KavrelSpl_Resample11To8Int32(const int32_t* in, SampleQ15* out, int groups) {
  for (int group = 0; group < groups; ++group, in += 11, out += 8) {
    out[0] = ToSampleQ15(in[kAlignedInput]);
    out[4] = ApplyTaps(kCentreTaps11To8, in + 5, kForward);
    ApplyPairs(kPairs11To8, in, out, 8, KavrelSpl_DualDotProduct9Int32);
  }
}

void KavrelSpl_Resample16To11Int32(const int32_t* in, SampleQ15* out, int groups) {
  for (int group = 0; group < groups; ++group, in += 16, out += 11) {
    out[0] = ToSampleQ15(in[kAlignedInput]);
    ApplyPairs(kPairs16To11, in, out, 11, KavrelSpl_DualDotProduct9Int32);
  }
}

void KavrelSpl_Resample16To11ToInt16(int16_t* out, const int32_t* in, int groups) {
  for (int group = 0; group < groups; ++group, in += 16, out += 11) {
    out[0] = SaturateTo<int16_t>(in[kAlignedInput]);
    ApplyPairs(kPairs16To11, in, out, 11, KavrelSpl_DualDotProduct9ToInt16);
  }
}

}  // namespace kavrel
