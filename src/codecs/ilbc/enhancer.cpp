#include "codecs/ilbc/enhancer.h"

#include "codecs/ilbc/pitch.h"
#include "codecs/ilbc/vector_math.h"
#include "signal_processing/filters.h"

namespace kavrel::ilbc {
namespace {

constexpr int kStretchLength = Enhancer::kStretchLength;
using Stretch = std::array<int16_t, kStretchLength>;

// Positions and periods are in quarter samples.
constexpr int kQuarters = 4;
constexpr int kInitialPeriodQ2 = 40 * kQuarters;

// Both kinds of filter reach three samples each way.
constexpr int kFilterReach = 3;
constexpr auto kDecimationTapsQ12 =
    ToFixed<12>({-0.066650, 0.125000, 0.316650, 0.414063, 0.316650, 0.125000, -0.066650});
constexpr std::array kQuarterStepTapsQ12 = {
    ToFixed<12>({0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0}),
    ToFixed<12>({0.015625, -0.076904, 0.288330, 0.862061, -0.106445, 0.018799, -0.015625}),
    ToFixed<12>({0.023682, -0.124268, 0.601563, 0.601563, -0.124268, 0.023682, -0.023682}),
    ToFixed<12>({0.018799, -0.106445, 0.862061, 0.288330, -0.076904, 0.015625, -0.018799})};

// A Hann window over the cycles one, two and three periods away.
constexpr auto kCycleWeightsQ12 = ToFixed<12>({0.853553, 0.5, 0.146447});

// A stretch may change by b = 5 % of its energy. As it keeps that energy, the result has a
// correlation of at least 1 - b / 2 with it.
constexpr int32_t kMinLikenessQ14 = 15974;

int32_t SineFromCosineQ14(int32_t cosineQ14) {
  return KavrelSpl_SqrtFloor(kUnityQ14 * kUnityQ14 - cosineQ14 * cosineQ14);
}

// Finds the cycles before and after a stretch of the history.
class CycleFinder {
 public:
  CycleFinder(const Enhancer::History& history, const Enhancer::Periods& periodsQ2)
      : _samples(&history[Enhancer::kMargin]), _periodsQ2(periodsQ2) {
    Normalize(history.data(), static_cast<int>(history.size()), _normalized.data());
  }

  // Their weighted sum, normalised. Those that lie outside the history are left out.
  Stretch Surroundings(int start) const {
    std::array<int32_t, kStretchLength> sum{};
    for (const bool forward : {false, true}) {
      int positionQ2 = start * kQuarters;
      for (const int16_t weightQ12 : kCycleWeightsQ12) {
        positionQ2 += forward ? PeriodAfter(positionQ2) : -PeriodBefore(positionQ2);
        const int estimate = RoundingShiftRight(positionQ2, 2);
        if (estimate < 0 || estimate + kStretchLength > Enhancer::kHistoryLength) break;
        positionQ2 = Align(start, estimate);
        const Stretch cycle = Extract(positionQ2);
        for (int i = 0; i < kStretchLength; ++i) sum[i] += weightQ12 * cycle[i];
      }
    }
    Stretch surroundings;
    Normalize(sum.data(), kStretchLength, surroundings.data());
    return surroundings;
  }

 private:
  static constexpr int kStretchQ2 = kStretchLength * kQuarters;

  int PeriodBefore(int positionQ2) const {
    return _periodsQ2[(positionQ2 + kStretchQ2 / 2) / kStretchQ2];
  }

  // Periods are measured backward, so this is the one that leads back nearest to the position.
  int PeriodAfter(int positionQ2) const {
    const auto miss = [&](int i) { return std::abs(i * kStretchQ2 - _periodsQ2[i] - positionQ2); };
    int nearest = 0;
    for (int i = 1; i < Enhancer::kStretches; ++i) {
      if (miss(i) < miss(nearest)) nearest = i;
    }
    return _periodsQ2[nearest];
  }

  // The position within two samples of `estimate` that best matches the stretch at `start`.
  int Align(int start, int estimate) const {
    constexpr int kReach = 2;
    const int16_t* signal = &_normalized[Enhancer::kMargin];
    const int first = estimate - kReach;
    std::array<int64_t, kFilterReach + 2 * kReach + 1 + kFilterReach> correlations{};
    for (int i = 0; i <= 2 * kReach; ++i) {
      correlations[kFilterReach + i] = Dot(signal + start, signal + first + i, kStretchLength);
    }

    int bestOffsetQ2 = 0;
    int64_t best = INT64_MIN;
    for (int offsetQ2 = 0; offsetQ2 <= 2 * kReach * kQuarters; ++offsetQ2) {
      int at = offsetQ2 / kQuarters + 2 * kFilterReach;
      int64_t value = 0;
      for (const int16_t tap : kQuarterStepTapsQ12[offsetQ2 % kQuarters]) {
        value += tap * correlations[at--];
      }
      if (value > best) {
        best = value;
        bestOffsetQ2 = offsetQ2;
      }
    }
    return first * kQuarters + bestOffsetQ2;
  }

  Stretch Extract(int positionQ2) const {
    Stretch cycle;
    FilterBlock(kQuarterStepTapsQ12[positionQ2 & (kQuarters - 1)],
                _samples + (positionQ2 >> 2) - kFilterReach, kStretchLength, cycle.data());
    return cycle;
  }

  const int16_t* _samples;
  const Enhancer::Periods& _periodsQ2;
  Enhancer::History _normalized;
};

// Turns the stretch, as a vector, toward its surroundings: all the way if they are close, or else
// by the largest angle allowed.
void Smooth(const int16_t* stretch, const Stretch& surroundings, int16_t* out) {
  Stretch own;
  const int shift = Normalize(stretch, kStretchLength, own.data());
  const auto product = [](const Stretch& a, const Stretch& b) {
    return Dot(a.data(), b.data(), kStretchLength);
  };
  const int64_t ownNorm = KavrelSpl_SqrtFloor(product(own, own));
  const int64_t otherNorm = KavrelSpl_SqrtFloor(product(surroundings, surroundings));
  const int64_t norms = ownNorm * otherNorm;
  const int64_t likenessQ14 =
      norms == 0 ? -kUnityQ14 : (int64_t{product(own, surroundings)} << 14) / norms;

  // Silence gives no direction in which to turn, and nor does the exact opposite.
  if (likenessQ14 < -kMinLikenessQ14) {
    std::copy_n(stretch, kStretchLength, out);
    return;
  }

  int64_t otherShareQ14 = kUnityQ14;
  int64_t ownShareQ14 = 0;
  if (likenessQ14 < kMinLikenessQ14) {
    otherShareQ14 = (SineFromCosineQ14(kMinLikenessQ14) << 14) /
                    SineFromCosineQ14(static_cast<int32_t>(likenessQ14));
    ownShareQ14 = kMinLikenessQ14 - (otherShareQ14 * likenessQ14 >> 14);
  }
  const int64_t otherGainQ14 = otherShareQ14 * ownNorm / otherNorm;
  for (int i = 0; i < kStretchLength; ++i) {
    const int64_t mix = ownShareQ14 * own[i] + otherGainQ14 * surroundings[i];
    out[i] = SaturateTo<int16_t>(RoundingShiftRight(mix, 14 + shift));
  }
}

int64_t Energy(std::span<const int16_t> samples) {
  int64_t energy = 0;
  for (const int16_t sample : samples) energy += sample * sample;
  return energy;
}

}  // namespace

Enhancer::Enhancer() { _periodsQ2.fill(kInitialPeriodQ2); }

void Enhancer::Append(std::span<const int16_t> excitation) {
  std::ranges::copy(excitation, MakeRoom(Samples(), excitation.size()).begin());
}

std::span<int16_t> Enhancer::Unplayed(const Mode& mode) {
  return Samples().last(mode.enhancerDelay + mode.blockLength).first(mode.enhancerDelay);
}

Enhancer::LeadIn Enhancer::ExtendBackward(const Mode& mode, int lag) {
  const int length = mode.enhancerDelay;
  const int blockStart = kHistoryLength - mode.blockLength;
  const int period = RefineLag(Samples().first(blockStart + length), length, lag, 1).lag;
  LeadIn leadIn{};
  for (int back = 0; back < length; ++back) {
    leadIn[length - 1 - back] = Samples()[blockStart + period - 1 - back % period];
  }
  return leadIn;
}

void Enhancer::FadeInto(const Mode& mode, const LeadIn& leadIn) {
  const auto unplayed = Unplayed(mode);

  // A much louder block has probably just begun, and must not be heard early.
  const int64_t oldEnergy = Energy(unplayed);
  const int64_t newEnergy = Energy(leadIn);
  const int32_t gainQ12 =
      4 * oldEnergy < newEnergy
          ? KavrelSpl_SqrtFloor(static_cast<int32_t>((oldEnergy << 24) / newEnergy))
          : 1 << 12;

  const int32_t stepQ14 = (kUnityQ14 + mode.enhancerDelay / 2) / (mode.enhancerDelay + 1);
  for (int i = 0; i < mode.enhancerDelay; ++i) {
    const int32_t shareQ14 = (i + 1) * stepQ14;
    const int32_t incoming = RoundingShiftRight(gainQ12 * leadIn[i], 12);
    unplayed[i] = static_cast<int16_t>(
        RoundingShiftRight(shareQ14 * incoming + (kUnityQ14 - shareQ14) * unplayed[i], 14));
  }
}

void Enhancer::ReplaceWith(const Mode& mode, const LeadIn& leadIn) {
  std::copy_n(leadIn.begin(), mode.enhancerDelay, Unplayed(mode).begin());
}

// At half the sampling rate, which is enough for a search that is refined later.
void Enhancer::EstimatePeriods(const Mode& mode) {
  const int length = kMaxLag + mode.blockLength;
  std::array<int16_t, (kMaxLag + kMaxBlockLength) / 2> decimated;
  // The margin holds the input of the last output, so this works.
  static_cast<void>(KavrelSpl_DownsampleFir(Samples().last(length).data(), length + kMargin,
                                            decimated.data(), length / 2, kDecimationTapsQ12.data(),
                                            kDecimationTapsQ12.size(), 2, kFilterReach));

  int end = kMaxLag;
  for (int& periodQ2 : MakeRoom<int>(_periodsQ2, mode.blockLength / kStretchLength)) {
    end += kStretchLength;
    const Pitch pitch = KavrelIlbc_FindLag(std::span(decimated).first(end / 2), kStretchLength / 2,
                                           kMinLag / 2, kMaxLag / 2);
    periodQ2 = 2 * pitch.lag * kQuarters;
  }
}

int Enhancer::KavrelIlbc_Enhance(const Mode& mode, std::span<int16_t> enhanced) {
  EstimatePeriods(mode);
  const CycleFinder finder(_history, _periodsQ2);
  const int first = kHistoryLength - mode.blockLength - mode.enhancerDelay;
  for (int at = 0; at < mode.blockLength; at += kStretchLength) {
    Smooth(&Samples()[first + at], finder.Surroundings(first + at), &enhanced[at]);
  }
  return _periodsQ2.back() / kQuarters;
}

}  // namespace kavrel::ilbc
