/*
 * Draws noise from one 31-bit linear congruential sequence that lives in the caller's seed. The
 * Gaussian function uses a step's top 8 bits to pick a table entry, and the uniform one uses the
 * top 15 bits as the sample. Long vectors run eight interleaved copies of the generator in two
 * SSE2 registers, each copy leaping eight steps at a time. Samples and final seed match those of
 * the one-step loop exactly, so calls of either kind and any length can be mixed without changing
 * the sequence.
 */
#include "signal_processing/random.h"

#include <emmintrin.h>

#include <array>

namespace kavrel {
namespace {

// Close to the 256 quantiles of a normal distribution, shuffled. Generated noise is
// repeatable between releases only as long as these stay as they are.
constexpr std::array<int16_t, 256> kGaussianNoise = {
    9178,   -7260,  40,     10189,  4894,   -3531,  -13779, 14764,  7329,   -8613,  5477,   9663,
    6862,   1904,   -5675,  3693,   -12437, -6745,  -1654,  -2735,  4699,   -2905,  -3337,  -279,
    2739,   -5373,  4051,   13896,  5782,   1007,   -9043,  -8205,  10894,  685,    19131,  5885,
    2486,   -6858,  -11951, -520,   2824,   -9821,  -2315,  2655,   -3778,  2995,   -8074,  7450,
    -1900,  2319,   -8339,  -12971, -439,   4985,   8078,   2402,   -13260, -118,   11954,  12192,
    -11504, -2651,  -1084,  9825,   -3163,  -681,   -3424,  3428,   -11723, -1818,  8758,   -4414,
    -4981,  -3600,  -11293, -11089, 5180,   -8475,  6637,   4511,   -12697, 23319,  -9344,  -8754,
    1250,   -5985,  7695,   -14244, -14623, -17255, -9192,  -3077,  1658,   -10700, 5578,   -1409,
    10704,  8479,   -9659,  1088,   -4138,  7821,   -7817,  1576,   -3867,  -4790,  3604,   9992,
    2909,   12440,  -7446,  3167,   -6522,  -5274,  5082,   -4695,  3871,   -7325,  -5574,  1822,
    -6304,  11296,  -4601,  11092,  -5078,  16582,  846,    16003,  1986,   20649,  -922,   3254,
    -1572,  -1246,  9348,   -2148,  -20646, 9504,   5679,   -2820,  6095,   604,    4794,   5989,
    -6633,  -18074, 8901,   4418,   14247,  -7691,  2069,   -3957,  -13567, 13570,  6977,   122,
    -2482,  7948,   765,    -7944,  -9988,  524,    10338,  -10891, -2398,  1331,   -2566,  -7568,
    12700,  -1735,  -5473,  -199,   -15036, 3782,   -1982,  4234,   283,    2152,   -4507,  -4047,
    -6973,  3961,   443,    7210,   363,    -3250,  15494,  -4230,  3081,   -7089,  -10334, 3341,
    1494,   -1490,  8209,   -4322,  -600,   6749,   4142,   6201,   -2991,  -5778,  1413,   15039,
    -1003,  10519,  -6091,  926,    8343,   5377,   -1327,  -6197,  4326,   12974,  -19128, 1169,
    13263,  -16000, -16579, 11726,  -3689,  -10159, 2235,   -5881,  18077,  5278,   -4885,  -842,
    4605,   -22760, 6526,   17258,  2570,   -1165,  -2065,  8617,   11507,  -15491, -38,    -10515,
    -6413,  7093,   -2231,  3516,   -359,   -761,   6308,   203,    -9500,  -5176,  -12189, 6417,
    7572,   9047,   1739,   -8897};

// The next 31-bit value.
uint32_t Advance(uint32_t* seed) {
  *seed = (*seed * 69069U + 1U) & 0x7FFFFFFFU;
  // The multiplier is one more than a multiple of 4 and the increment is odd, so the sequence
  // passes through all 2^31 values before it repeats, whatever the seed. From 0 it goes to 1, then
  // to 69070.
  return *seed;
}

// Tied to the vector code, which holds the lanes as two registers of four and packs them into one
// register of eight samples.
constexpr int kLanes = 8;

// kLanes steps at once: the seed times a^8, plus the sum of a^k for k below 8, all modulo 2^32,
// of which the 31 bits that are kept do not depend on the rest.
struct Leap {
  // The starting values describe a leap of no steps.
  uint32_t factor = 1;
  uint32_t offset = 0;
};

// Appends one step per round: a * (factor * x + offset) + 1 has the factor a * factor and the
// offset a * offset + 1. Two rounds give an offset of 69070. Unsigned arithmetic supplies the
// modulo 2^32.
constexpr Leap kLeap = [] {
  Leap leap;
  for (int step = 0; step < kLanes; ++step) {
    leap.offset = leap.offset * 69069U + 1U;
    leap.factor *= 69069U;
  }
  return leap;
}();

// Each of four seeds kLanes steps on.
__m128i AdvanceByLanes(__m128i seeds) {
  const __m128i factor = _mm_set1_epi32(static_cast<int32_t>(kLeap.factor));
  // This multiply takes only lanes 0 and 2, so lanes 1 and 3 are shifted down for a second one.
  // The shuffles then gather the low 32 bits of each product, and the unpacking restores the lane
  // order.
  const __m128i even = _mm_mul_epu32(seeds, factor);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(seeds, 32), factor);
  const __m128i products = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  return _mm_and_si128(_mm_add_epi32(products, _mm_set1_epi32(static_cast<int32_t>(kLeap.offset))),
                       _mm_set1_epi32(0x7FFFFFFF));
}

}  // namespace

// A 31-bit value shifted by 23 lies in 0..255, so the index always fits the table. The high bits
// are used because the low ones of such a generator repeat quickly; the lowest merely alternates.
int16_t KavrelSpl_RandomFromTable(uint32_t* seed) { return kGaussianNoise[Advance(seed) >> 23]; }

void KavrelSpl_RandomUniformVector(int16_t* vector, int length, uint32_t* seed) {
  int i = 0;
  if (length >= kLanes) {
    // Eight successive seeds, each of which then takes eight steps at once.
    std::array<uint32_t, kLanes> first;
    for (uint32_t& value : first) value = Advance(seed);
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first.data()));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first.data() + 4));
    // Both registers are moved on after each store, past what has been used. The last seed used is
    // the top lane of the high register before that move, and it becomes the caller's seed.
    __m128i last = high;
    for (; i + kLanes <= length; i += kLanes) {
      // The shifted seeds are at most 32767, so the signed saturation of the pack never alters
      // them.
      const __m128i values = _mm_packs_epi32(_mm_srli_epi32(low, 16), _mm_srli_epi32(high, 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(vector + i), values);
      last = high;
      low = AdvanceByLanes(low);
      high = AdvanceByLanes(high);
    }
    *seed =
        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(last, _MM_SHUFFLE(3, 3, 3, 3))));
  }
  // Handles short vectors and the remainder: a length of 20 takes two blocks of eight, then four
  // single steps. A length of 0 leaves the seed alone.
  for (; i < length; ++i) vector[i] = static_cast<int16_t>(Advance(seed) >> 16);
}

}  // namespace kavrel
