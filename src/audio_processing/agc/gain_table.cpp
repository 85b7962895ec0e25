#include "audio_processing/agc/gain_table.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <numbers>

#include "audio_processing/utility/table_formulas.h"
#include "signal_processing/arithmetic.h"

namespace kavrel::agc {
namespace {

constexpr int32_t kOneQ14 = 1 << 14;
constexpr int32_t kDbPerEntryQ14 = 49321;  // 10 log10(2).
constexpr uint32_t kLog2OfEQ14 = 23637;
constexpr int64_t kLog2Of10Q14 = 54426;

// The soft knee, log2(1 + e^x) in Q8.
constexpr auto kKneeQ8 = MakeRoundedTable<uint16_t, 128>([](double x) {
  return 256 * (x + apm::LogarithmOfOnePlus(Exponential(-x))) * std::numbers::log2e;
});

// The knee is read up to 2 dB, and one more entry, beyond the range of the gains.
constexpr int kMaxGainRangeDb = kKneeQ8.size() - 4;

// The knee at any x, from and to Q14.
uint32_t KneeQ14(int32_t xQ14) {
  const auto distance = static_cast<uint32_t>(std::abs(xQ14));
  const uint32_t below = kKneeQ8[distance >> 14];
  const uint32_t above = kKneeQ8[(distance >> 14) + 1];
  const uint32_t kneeQ22 = (above - below) * (distance % kOneQ14) + below * kOneQ14;
  if (xQ14 >= 0) return kneeQ22 >> 8;

  // knee(-x) = knee(x) - x log2(e), in the finest scale at which that product fits 32 bits.
  const int zeros = std::countl_zero(distance);
  const int droppedFromX = std::max(15 - zeros, 0);
  const int droppedFromKnee = std::max(9 - zeros, 0);
  const uint32_t line =
      ((distance >> droppedFromX) * kLog2OfEQ14) >> (6 - droppedFromX + droppedFromKnee);
  const uint32_t knee = kneeQ22 >> droppedFromKnee;
  return line < knee ? (knee - line) >> (8 - droppedFromKnee) : 0;
}

// The base-10 logarithm, in Q14, of the compressor's gain at one entry. The gain falls from
// maxGainDb for silence by gainRangeDb to full scale.
int32_t CompressorLogGainQ14(int entry, int maxGainDb, int gainRangeDb) {
  const int32_t levelQ14 = gainRangeDb * kOneQ14 - ((2 * entry - 2) * kDbPerEntryQ14 + 1) / 3;
  const int64_t fullScaleKneeQ8 = kKneeQ8[gainRangeDb];
  const int64_t numerator =
      maxGainDb * fullScaleKneeQ8 * 64 - int64_t{gainRangeDb} * KneeQ14(levelQ14);

  const int shift = KavrelSpl_NormInt32(SaturateTo<int32_t>(numerator));
  const int64_t divisor = ((20 * fullScaleKneeQ8) << shift) >> 8;
  const int64_t rounding = numerator < 0 ? -(divisor >> 1) : divisor >> 1;
  return static_cast<int32_t>(((numerator << shift) + rounding) / divisor);
}

int32_t LimiterLogGainQ14(int entry, int targetLevelDbfs) {
  return ((entry - 1) * kDbPerEntryQ14 - targetLevelDbfs * kOneQ14 + 10) / 20;
}

// 10^x in Q16. Between powers of two it follows two straight lines.
int32_t LinearGainQ16(int64_t logGainQ14) {
  constexpr int64_t kMaxPreciseLogGainQ14 = 39000;
  const int64_t log2Q14 = logGainQ14 <= kMaxPreciseLogGainQ14
                              ? RoundingShiftRight(logGainQ14 * kLog2Of10Q14, 14)
                              : RoundingShiftRight((logGainQ14 >> 1) * kLog2Of10Q14, 13);
  const int64_t exponentQ14 = log2Q14 + 16 * kOneQ14;
  if (exponentQ14 <= 0) return 0;
  const int64_t whole = std::min<int64_t>(exponentQ14 >> 14, 31);
  const int64_t fraction = exponentQ14 % kOneQ14;
  const int64_t excessQ14 = fraction >= kOneQ14 / 2
                                ? kOneQ14 - (((kOneQ14 - fraction) * 9951) >> 13)
                                : (fraction * 6433) >> 13;
  return SaturateTo<int32_t>(((kOneQ14 + excessQ14) << whole) >> 14);
}

// Two thirds, rounded.
int Compressed(int db) { return (2 * db + 1) / 3; }

}  // namespace

int KavrelAgc_BuildGainTable(GainTable& table, int compressionGaindB, int targetLevelDbfs,
                             bool limiterEnable, int targetIndex) {
  const int gainRangeDb = Compressed(compressionGaindB);
  if (gainRangeDb < 0 || gainRangeDb > kMaxGainRangeDb) return -1;
  const int maxGainDb =
      std::max(Compressed(compressionGaindB - targetIndex), 0) + targetIndex - targetLevelDbfs;
  const int limitedEntries = limiterEnable ? (targetIndex << 13) / (kDbPerEntryQ14 / 2) + 2 : 0;

  for (int entry = 0; entry < std::ssize(table); ++entry) {
    table[entry] =
        LinearGainQ16(entry < limitedEntries ? LimiterLogGainQ14(entry, targetLevelDbfs)
                                             : CompressorLogGainQ14(entry, maxGainDb, gainRangeDb));
  }
  return 0;
}

}  // namespace kavrel::agc
