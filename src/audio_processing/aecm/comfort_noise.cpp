/*
 * Adds noise to each block's suppressed spectrum in place of the background that the gains
 * removed. Every bin keeps a floor that follows its magnitude from block to block, and that floor,
 * weighted by the missing gain and turned to a random phase, is added to the bin. Floors, seed and
 * the count of fast blocks carry over between calls. Bin 0 gets no noise.
 */
#include "audio_processing/aecm/comfort_noise.h"

#include <algorithm>
#include <limits>

#include "audio_processing/utility/table_formulas.h"
#include "signal_processing/signal_processing.h"

namespace kavrel::aecm {
namespace {

constexpr int kFastFallShift = 6;
constexpr int kSlowFallShift = 9;
constexpr int kUnitStepBlocks = 5;
constexpr int kRiseQ11 = 2049;

constexpr size_t kDegrees = 360;

struct Phasor {
  int16_t cosineQ13;
  int16_t sineQ13;
};

// Truncated toward zero. Where the exact value is a whole number, it is stated.
constexpr auto kPhasors = [] {
  auto table = apm::MakeTable<Phasor, kDegrees>([](size_t degrees) {
    const double turns = static_cast<double>(degrees) / kDegrees;
    return Phasor{static_cast<int16_t>(8192 * apm::CosineOfTurns(turns)),
                  static_cast<int16_t>(8192 * SineOfTurns(turns))};
  });
  // At these angles the product is a whole number or a hair off it, so a rounding error in the
  // cosine would decide what truncation yields. Some entries differ by one from the exact value,
  // such as -8191 at 180 degrees, so recomputing them changes the output.
  table[0].cosineQ13 = 8192;
  table[60].cosineQ13 = 4096;
  table[120].cosineQ13 = -4095;
  table[180].cosineQ13 = -8191;
  table[240].cosineQ13 = -4096;
  table[300].cosineQ13 = 4095;
  table[30].sineQ13 = 4095;
  table[90].sineQ13 = 8191;
  table[150].sineQ13 = 4096;
  table[210].sineQ13 = -4095;
  table[270].sineQ13 = -8191;
  table[330].sineQ13 = -4096;
  return table;
}();

// True on every fifth call.
bool CountToUnitStep(int& blocks) {
  blocks = (blocks + 1) % kUnitStepBlocks;
  return blocks == 0;
}

}  // namespace

// The noise starts out pink in the lower half of the spectrum and flat in the upper.
ComfortNoise::ComfortNoise() {
  constexpr size_t kFirstFlatBin = 31;
  for (size_t bin = 0; bin < kBins; ++bin) {
    const auto root = static_cast<int32_t>(kBins - std::min(bin, kFirstFlatBin));
    _floors[bin].levelQ15 = root * root * 256;
  }
}

void ComfortNoise::NoiseFloor::Track(int32_t magnitudeQ15, int fallShift) {
  if (magnitudeQ15 < levelQ15) {
    blocksTooLow = 0;
    if (levelQ15 >= 1 << fallShift) {
      levelQ15 -= (levelQ15 - magnitudeQ15) >> fallShift;
    } else if (CountToUnitStep(blocksTooHigh)) {
      --levelQ15;
    }
    return;
  }
  blocksTooHigh = 0;
  // The product with 2049 overflows 32 bits from about 2^20 on, so large levels are shifted first.
  // Below 2^11 the factor 2049/2048 would add nothing, hence the unit steps.
  if (levelQ15 >= 1 << 19) {
    levelQ15 = (levelQ15 >> 11) * kRiseQ11;
  } else if (levelQ15 >= 1 << 11) {
    levelQ15 = (levelQ15 * kRiseQ11) >> 11;
  } else if (CountToUnitStep(blocksTooLow)) {
    levelQ15 += (levelQ15 >> 9) + 1;
  }
}

void ComfortNoise::AddTo(Spectrum& spectrum, const GainsQ14& gains) {
  const int toQ15 = 15 - spectrum.magnitudes.q;
  const int fallShift = _fastBlocksLeft > 0 ? kFastFallShift : kSlowFallShift;
  _fastBlocksLeft = std::max(_fastBlocksLeft - 1, 0);

  std::array<int16_t, kBins - 1> random{};
  KavrelSpl_RandomUniformVector(random.data(), random.size(), &_seed);

  constexpr int32_t kMaxLevel = std::numeric_limits<int16_t>::max();
  for (size_t bin = 1; bin < kBins; ++bin) {
    NoiseFloor& floor = _floors[bin];
    floor.Track(spectrum.magnitudes.bins[bin] << toQ15, fallShift);
    // The cap keeps the products below within 32 bits.
    if (floor.levelQ15 >> toQ15 > kMaxLevel) {
      floor.levelQ15 = kMaxLevel << toQ15;
    }
    // A gain of 4096 (a quarter) and a floor of 1000 give 12288 * 1000 >> 14 = 750.
    const int32_t level = ((kUnityQ14 - gains[bin]) * (floor.levelQ15 >> toQ15)) >> 14;
    const Phasor phasor = kPhasors[((kDegrees - 1) * static_cast<size_t>(random[bin - 1])) >> 15];
    spectrum.re[bin] = SaturateTo<int16_t>(spectrum.re[bin] + ((level * phasor.cosineQ13) >> 13));
    spectrum.im[bin] = SaturateTo<int16_t>(spectrum.im[bin] + ((-level * phasor.sineQ13) >> 13));
  }
  // The last bin of a real signal's spectrum has no imaginary part, but the loop has just added
  // noise there.
  spectrum.im.back() = 0;
}

}  // namespace kavrel::aecm
