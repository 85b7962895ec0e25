// Measurements of signals, in double precision.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>

#include "support/signals.h"

namespace kavrel::test {

double Rms(SampleView signal);

/// The RMS relative to 32768, and no lower than -200.
double LevelDb(SampleView signal);

/// The largest difference between neighbouring samples: a click or a wrap shows here.
int LargestStep(SampleView signal);

/// Reference power over error power, over the length that the two have in common.
double SnrDb(SampleView reference, SampleView actual);

/// The delay of `actual` behind `reference`, up to `maxDelay`, at which they are most alike.
size_t BestDelay(SampleView reference, SampleView actual, size_t maxDelay);

/// SnrDb at the best delay.
double AlignedSnrDb(SampleView reference, SampleView actual, size_t maxDelay);

/// The peak amplitude of the sinusoid of that frequency which fits best.
double ToneAmplitude(SampleView signal, double toneHz, int rateHz);

/// The power of that sinusoid over the power of everything else.
double ToneSnrDb(SampleView signal, double toneHz, int rateHz);

/// The frequency of the highest spectral peak.
double DominantFrequency(SampleView signal, int rateHz);

/// The level, on LevelDb's scale, of what lies between two frequencies.
double BandLevelDb(SampleView signal, double lowHz, double highHz, int rateHz);

/// Where `needle` first stands in `haystack`, as a view into `haystack`: empty, at the end, where
/// it stands nowhere. std::ranges::search tells the same, but clang fails on it with libstdc++ 12.
template <typename Haystack, typename Needle>
auto Find(const Haystack& haystack, const Needle& needle) {
  const std::span whole(std::data(haystack), std::size(haystack));
  const auto at = std::search(whole.begin(), whole.end(), std::begin(needle), std::end(needle));
  return at == whole.end() ? whole.last(0) : whole.subspan(at - whole.begin(), std::size(needle));
}

}  // namespace kavrel::test
