/*
 * Splits 16 kHz speech into two half-rate bands and joins them again, both with one 24-tap
 * prototype. Either direction appends its block to 22 saved samples in _line, moves a window on by
 * two samples for each pair, and ends with KeepHistory, which leaves the tail for the next call.
 * Blocks therefore have to arrive in stream order. Split stores speech in _line while Merge stores
 * sums and differences, so mixing them on one object would corrupt the history.
 */
#include "codecs/g722/filter_bank.h"

#include <algorithm>
#include <cstring>

#include "platform/wrapping.h"

namespace kavrel::g722 {
namespace {

using Taps = std::array<int16_t, FilterBank::kTaps>;

// The symmetric prototype low-pass, its even and its odd taps each multiplied by a factor. Every
// output then is one contiguous dot product, which vectorises.
constexpr Taps MakeTaps(int evenFactor, int oddFactor) {
  constexpr std::array<int16_t, FilterBank::kTaps / 2> kFirstHalfQ13 = {
      3, -11, -11, 53, 12, -156, 32, 362, -210, -805, 951, 3876};
  Taps taps{};
  for (size_t i = 0; i < taps.size(); ++i) {
    const int16_t tap = kFirstHalfQ13[std::min(i, taps.size() - 1 - i)];
    taps[i] = static_cast<int16_t>(tap * (i % 2 == 0 ? evenFactor : oddFactor));
  }
  return taps;
}

// The taps add up to 8192, the even and the odd ones to 4096 each. A steady 1000 thus splits into
// 500 and 0, and Merge turns that back into 1000.
constexpr Taps kLowpass = MakeTaps(1, 1);
constexpr Taps kHighpass = MakeTaps(-1, 1);
constexpr Taps kEvenTaps = MakeTaps(1, 0);
constexpr Taps kOddTaps = MakeTaps(0, 1);

int32_t Apply(const Taps& taps, const int16_t* window) {
  int32_t sum = 0;
  for (size_t i = 0; i < taps.size(); ++i) sum += taps[i] * window[i];
  return sum;
}

}  // namespace

void FilterBank::Split(const int16_t* speech, std::span<BandSamples> bands) {
  std::copy_n(speech, 2 * bands.size(), _line.begin() + kHistory);
  for (size_t i = 0; i < bands.size(); ++i) {
    // One bit more than the taps' scale, because the bands have 15 bits.
    bands[i] = {.lower = static_cast<int16_t>(Apply(kLowpass, &_line[2 * i]) >> 14),
                .higher = static_cast<int16_t>(Apply(kHighpass, &_line[2 * i]) >> 14)};
  }
  KeepHistory(bands.size());
}

void FilterBank::Merge(std::span<const BandSamples> bands, int16_t* speech) {
  for (size_t i = 0; i < bands.size(); ++i) {
    _line[kHistory + 2 * i] = static_cast<int16_t>(bands[i].lower + bands[i].higher);
    _line[kHistory + 2 * i + 1] = static_cast<int16_t>(bands[i].lower - bands[i].higher);
  }
  for (size_t i = 0; i < bands.size(); ++i) {
    // Sums lie at even places and differences at odd ones. Loud input can exceed 16 bits after
    // this shift, unlike after the shift by 14 in Split.
    speech[2 * i] = SaturateTo<int16_t>(Apply(kOddTaps, &_line[2 * i]) >> 11);
    speech[2 * i + 1] = SaturateTo<int16_t>(Apply(kEvenTaps, &_line[2 * i]) >> 11);
  }
  KeepHistory(bands.size());
}

void FilterBank::KeepHistory(size_t pairs) {
  // The ranges overlap when fewer than 11 pairs came in, which rules out memcpy.
  std::memmove(_line.data(), &_line[2 * pairs], kHistory * sizeof(_line[0]));
}

}  // namespace kavrel::g722
