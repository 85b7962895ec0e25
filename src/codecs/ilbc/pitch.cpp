/*
 * Scores each candidate lag by correlation squared over the energy of the earlier stretch, on a
 * copy of the signal scaled as a whole, so that the target and its past stay comparable.
 */
#include "codecs/ilbc/pitch.h"

#include "codecs/ilbc/vector_math.h"

namespace kavrel::ilbc {

Pitch KavrelIlbc_FindLag(std::span<const int16_t> signal, int length, int minLag, int maxLag) {
  constexpr int kMaxLength = 80;
  std::array<int16_t, kMaxLag + kMaxLength> normalized;
  Normalize(signal.last(maxLag + length).data(), maxLag + length, normalized.data());
  const int16_t* target = &normalized[maxLag];

  Pitch pitch{.lag = minLag};
  BestMatch best;
  for (int lag = minLag; lag <= maxLag; ++lag) {
    const int16_t* earlier = target - lag;
    // Squaring would make a negative correlation look like a good match.
    const int32_t correlation = std::max(Dot(target, earlier, length), 0);
    if (best.Offer(correlation, Dot(earlier, earlier, length))) pitch.lag = lag;
  }
  if (best.Measure() > 0) {
    // Correlation squared over both energies is at most 1, and the root halves the fraction bits:
    // 0.25 is 2^26 here and becomes 8192.
    const int64_t squareQ28 = (best.Measure() << 28) / Dot(target, target, length);
    pitch.correlationQ14 = KavrelSpl_SqrtFloor(static_cast<int32_t>(squareQ28));
  }
  return pitch;
}

Pitch RefineLag(std::span<const int16_t> signal, int length, int lag, int reach) {
  const Pitch pitch = KavrelIlbc_FindLag(signal, length, std::max(lag - reach, kMinLag),
                                         std::min(lag + reach, kMaxLag));
  return pitch.correlationQ14 > 0 ? pitch : Pitch{.lag = lag};
}

}  // namespace kavrel::ilbc
