#include "audio_processing/aecm/wiener_filter.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <span>

#include "signal_processing/signal_processing.h"

namespace kavrel::aecm {
namespace {

constexpr int kUncertainMismatchQ8 = 200;
constexpr int kDoubleTalkMismatchQ8 = 2 * kUncertainMismatchQ8;

constexpr int kEchoSmoothingQ8 = 50;
constexpr int kMinGainQ14 = 3277;  // A gain below 0.2 becomes 0.
constexpr int kMinOpenBins = 3;    // Fewer would be heard as tones.

// The bins from 500 to 3000 Hz at 16000 Hz.
constexpr size_t kSpeechFirstBin = 4;
constexpr size_t kSpeechLastBin = 24;

// A product that was shifted right to fit 32 bits.
struct Product {
  uint32_t value;
  int droppedBits;
};

Product MultiplyEcho(int32_t echo, int gainQ8) {
  const int echoZeros = KavrelSpl_NormInt32(echo) + 1;
  const int gainZeros = KavrelSpl_NormInt16(static_cast<int16_t>(gainQ8)) + 1;
  const int dropped = std::max(17 - echoZeros - gainZeros, 0);
  const auto echoBits = static_cast<uint32_t>(echo);
  const auto gainBits = static_cast<uint32_t>(gainQ8);
  return {echoZeros > dropped ? echoBits * (gainBits >> dropped) : (echoBits >> dropped) * gainBits,
          dropped};
}

// Moves a sixteenth of the way to `magnitude`, whose Q-domain is `qChange` above the average's.
int16_t SmoothNearEnd(int16_t average, int magnitude, int qChange) {
  const int headroom = average != 0 ? KavrelSpl_NormInt16(average) : qChange;
  const int deferred = std::max(qChange - headroom, 0);  // The part of the change that overflows.
  const int previous = Shifted<int>(average, qChange - deferred);
  const int smoothed = previous + (((magnitude >> deferred) - previous) >> 4);
  return SaturateTo<int16_t>(smoothed << deferred);
}

// `toQ14` is the shift that brings the quotient of the other two into Q14.
int16_t GainQ14(uint32_t echo, int16_t nearEnd, int toQ14) {
  if (echo == 0) return kUnityQ14;
  if (nearEnd == 0) return 0;
  const auto divisor = static_cast<uint16_t>(nearEnd);
  const uint32_t quotient = KavrelSpl_DivUint32ByUint16(echo + divisor / 2U, divisor);
  const uint64_t ratioQ14 = Shifted<uint64_t>(quotient, toQ14);
  return static_cast<int16_t>(kUnityQ14 - std::min<uint64_t>(ratioQ14, kUnityQ14));
}

// Squares the gains, and lets no bin above the speech band be more open than that band's mean.
void TightenWideband(GainsQ14& gains) {
  for (int16_t& gain : gains) {
    gain = static_cast<int16_t>((gain * gain) >> 14);
  }
  const auto speech =
      std::span(gains).subspan<kSpeechFirstBin, kSpeechLastBin - kSpeechFirstBin + 1>();
  const auto mean =
      static_cast<int16_t>(std::accumulate(speech.begin(), speech.end(), 0) / std::ssize(speech));
  for (int16_t& gain : std::span(gains).subspan<kSpeechLastBin>()) {
    gain = std::min(gain, mean);
  }
}

}  // namespace

int SuppressionGain::Update(bool farActive, int mismatchQ8) {
  const int targetQ8 = farActive ? TargetQ8(mismatchQ8) : 0;
  _gainQ8 += (std::max(targetQ8, _previousTargetQ8) - _gainQ8) >> 4;
  _previousTargetQ8 = targetQ8;
  return _gainQ8;
}

// Two straight lines: from a perfect match to an uncertain one, and from there to double talk.
int SuppressionGain::TargetQ8(int mismatchQ8) const {
  const int matchedQ8 = 12 * _doubleTalkQ8;
  const int uncertainQ8 = 6 * _doubleTalkQ8;
  const auto part = [](int span, int distance) {
    return (span * distance + kUncertainMismatchQ8 / 2) / kUncertainMismatchQ8;
  };
  if (mismatchQ8 < kUncertainMismatchQ8) {
    return matchedQ8 - part(matchedQ8 - uncertainQ8, mismatchQ8);
  }
  return _doubleTalkQ8 +
         part(uncertainQ8 - _doubleTalkQ8, std::max(kDoubleTalkMismatchQ8 - mismatchQ8, 0));
}

GainsQ14 WienerFilter::ComputeGains(const EchoEstimate& echo, int suppressionGainQ8,
                                    const Magnitudes& nearEnd) {
  const int toQ14 = 14 - 12 - 8 + nearEnd.q - echo.farQ;  // The path is in Q12, the gain in Q8.
  GainsQ14 gains;
  for (size_t bin = 0; bin < kBins; ++bin) {
    _echo[bin] +=
        static_cast<int32_t>(((int64_t{echo.bins[bin]} - _echo[bin]) * kEchoSmoothingQ8) >> 8);
    _nearEnd[bin] = SmoothNearEnd(_nearEnd[bin], nearEnd.bins[bin], nearEnd.q - _nearQ);
    const Product gained = MultiplyEcho(_echo[bin], suppressionGainQ8);
    gains[bin] = GainQ14(gained.value, _nearEnd[bin], toQ14 + gained.droppedBits);
  }
  _nearQ = nearEnd.q;

  if (std::ranges::count_if(gains, [](int gain) { return gain > 0; }) < kMinOpenBins) return {};
  if (_wideband) {
    TightenWideband(gains);
  }
  std::ranges::replace_if(
      gains, [](int gain) { return gain < kMinGainQ14; }, int16_t{0});
  return gains;
}

}  // namespace kavrel::aecm
