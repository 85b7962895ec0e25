/*
 * Reduces a frame to one log level, updates a short-term and a long-term mean and deviation with
 * it, and smooths the level's distance from the long-term mean into a log ratio. The filters,
 * statistics and ratio all live in the detector and carry over between frames, so each signal
 * needs its own detector, fed in order. The compressor keeps one for the near end and one for the
 * far end.
 */
#include "audio_processing/agc/activity_detector.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>

#include "audio_processing/agc/frame.h"
#include "signal_processing/arithmetic.h"

namespace kavrel::agc {
namespace {

constexpr int32_t kLongTermFrames = 250;
constexpr int32_t kShortTermFrames = 15;
constexpr int32_t kHighPassPoleQ10 = 600;
constexpr int64_t kMaxLogRatioQ10 = 2048;

// The energy of the frame at 4 kHz, without its lowest frequencies.
uint32_t SpeechBandEnergy(ActivityDetector& detector, std::span<const int16_t> frame) {
  std::array<int16_t, kNarrowbandFrameSamples> narrowband{};
  if (frame.size() == kWidebandFrameSamples) {
    // The mean of each pair, eight pairs at a time.
    static_assert(kNarrowbandFrameSamples % 8 == 0);
    const __m128i ones = _mm_set1_epi16(1);
    for (size_t i = 0; i < narrowband.size(); i += 8) {
      const auto* pairs = reinterpret_cast<const __m128i*>(&frame[2 * i]);
      // Multiplying by ones and adding neighbours gives 32-bit sums, so a pair cannot overflow;
      // the halved sums fit 16 bits again, and the pack below clips nothing.
      const __m128i first = _mm_srai_epi32(_mm_madd_epi16(_mm_loadu_si128(pairs), ones), 1);
      const __m128i second = _mm_srai_epi32(_mm_madd_epi16(_mm_loadu_si128(pairs + 1), ones), 1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&narrowband[i]), _mm_packs_epi32(first, second));
    }
    frame = narrowband;
  }
  std::array<int16_t, kNarrowbandFrameSamples / 2> decimated{};
  KavrelSpl_DownsampleBy2(frame.data(), kNarrowbandFrameSamples, decimated.data(),
                          detector.decimator.data());

  uint32_t energy = 0;
  for (const int32_t sample : decimated) {
    const int32_t filtered = sample + detector.highPass;
    // The filter can double the amplitude, so the square needs 64 bits. After the shift a sample
    // adds about 2^26 at most, and forty of them fit 32 bits.
    energy += static_cast<uint32_t>((int64_t{filtered} * filtered) >> 6);
    // Keeps what the next sample needs: the decayed output less the current input. A constant 1000
    // yields 1000, 585, 342 and so on towards zero.
    detector.highPass = ((filtered * kHighPassPoleQ10) >> 10) - sample;
  }
  return energy;
}

void UpdateDeviation(LevelStatistics& statistics) {
  // Both terms are in Q20, so the root is in Q10. The initial values give the root of 500 - 225,
  // about 16.6.
  statistics.deviationQ10 =
      KavrelSpl_Sqrt((statistics.meanSquareQ8 << 12) - statistics.meanQ10 * statistics.meanQ10);
}

void UpdateStatistics(ActivityDetector& detector, int32_t levelQ10) {
  const int32_t squareQ8 = (levelQ10 * levelQ10) >> 12;

  LevelStatistics& recent = detector.shortTerm;
  recent.meanQ10 = (kShortTermFrames * recent.meanQ10 + levelQ10) >> 4;
  recent.meanSquareQ8 = (kShortTermFrames * recent.meanSquareQ8 + squareQ8) >> 4;
  UpdateDeviation(recent);

  // The weight grows from 4 to 250, so early frames move the mean quickly: a first level of 10240
  // takes it from 15360 to (4 * 15360 + 10240) / 5 = 14336.
  detector.frames = std::min(detector.frames + 1, kLongTermFrames);
  const int32_t weight = detector.frames;
  LevelStatistics& lasting = detector.longTerm;
  lasting.meanQ10 = (weight * lasting.meanQ10 + levelQ10) / (weight + 1);
  lasting.meanSquareQ8 = (weight * lasting.meanSquareQ8 + squareQ8) / (weight + 1);
  UpdateDeviation(lasting);
}

}  // namespace

int32_t KavrelAgc_DetectActivity(ActivityDetector& detector, std::span<const int16_t> frame) {
  // Setting the lowest bit limits the zeros to 31, so silence gives -32768. The level moves in
  // whole doublings of energy: 2^20 has 11 zeros and gives 4 * 2048 = 8192.
  const int zeros = std::countl_zero(SpeechBandEnergy(detector, frame) | 1U);
  const int32_t levelQ10 = (15 - zeros) * 2048;
  UpdateStatistics(detector, levelQ10);

  // Saturated, because digital silence lies more than 16 bits below the mean of speech.
  const int32_t excessQ10 = SaturateTo<int16_t>(levelQ10 - detector.longTerm.meanQ10);
  // The score is three times the excess in deviations, in Q12. One deviation gives 12288, which
  // lifts a ratio of 0 to 192 and, if it persists, towards 1024, or 1.0 in Q10.
  const int64_t score = KavrelSpl_DivInt32ByInt16(
      excessQ10 * (3 << 12), SaturateTo<int16_t>(detector.longTerm.deviationQ10));
  detector.logRatioQ10 = static_cast<int32_t>(
      std::clamp((52 * detector.logRatioQ10 + score) >> 6, -kMaxLogRatioQ10, kMaxLogRatioQ10));
  return detector.logRatioQ10;
}

}  // namespace kavrel::agc
