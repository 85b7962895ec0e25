#include "codecs/ilbc/lsf.h"

#include <algorithm>
#include <numbers>

#include "codecs/ilbc/vector_math.h"

namespace kavrel::ilbc {
namespace {

constexpr int kPiQ13 = 25736;
constexpr int kMinSpacingQ13 = 319;  // 50 Hz.
constexpr int kNudgeQ13 = 160;
constexpr int16_t kLowestLsfQ13 = 82;
constexpr int16_t kHighestLsfQ13 = 25723;

// For each sub-block, the share of the earlier of the two sets that it lies between.
constexpr auto kEarlierShare20MsQ14 = ToFixed<14>({0.75, 0.5, 0.25, 0.0});
constexpr auto kEarlierShare30MsQ14 = ToFixed<14>({0.5, 1.0, 2.0 / 3, 1.0 / 3, 0.0, 0.0});

// The conversions work in Q24.
constexpr int kWorkBits = 24;
constexpr int kCosineStepBits = 6;
constexpr auto kCosinesQ24 =
    MakeRoundedTable<int32_t, (kPiQ13 >> kCosineStepBits) + 2>([](double i) {
      const double radians = i * (1 << kCosineStepBits) / (1 << 13);
      return SineOfTurns(0.25 + radians / (2 * std::numbers::pi)) * (1 << kWorkBits);
    });

int64_t CosineQ24(int angleQ13) {
  const int angle = std::clamp(angleQ13, 0, kPiQ13);
  const int index = angle >> kCosineStepBits;
  const int rest = angle - (index << kCosineStepBits);
  const int32_t rise = kCosinesQ24[index + 1] - kCosinesQ24[index];
  return kCosinesQ24[index] + (rise * rest >> kCosineStepBits);
}

// A(z) is the mean of (1 + 1/z) P(z) and (1 - 1/z) Q(z). P and Q are symmetric and have their roots
// on the unit circle, in turn: P at the even frequencies and Q at the odd ones.
using Symmetric = std::array<int64_t, kOrder + 1>;

// The product of 1 - 2 cos(w) / z + 1 / z^2 over every second frequency.
Symmetric ExpandRoots(const Lsf& lsf, int first) {
  Symmetric product = {int64_t{1} << kWorkBits};
  for (int k = first, degree = 2; k < kOrder; k += 2, degree += 2) {
    const int64_t twoCosines = 2 * CosineQ24(lsf[k]);
    for (int i = degree; i >= 2; --i) {
      product[i] += product[i - 2] - (twoCosines * product[i - 1] >> kWorkBits);
    }
    product[1] -= twoCosines;
  }
  return product;
}

// P for a sign of 1 and Q for -1.
Symmetric SymmetricPart(const Polynomial& a, int sign) {
  Symmetric part = {int64_t{1} << kWorkBits};
  for (int i = 1; i <= kOrder; ++i) {
    part[i] = (int64_t{a[i] + sign * a[kOrder + 1 - i]} << (kWorkBits - 12)) - sign * part[i - 1];
  }
  return part;
}

// On the unit circle a symmetric polynomial is a Chebyshev series in cos(w), but for its delay.
bool IsNegativeAt(const Symmetric& part, int angleQ13) {
  const int64_t cosine = CosineQ24(angleQ13);
  int64_t current = 0;
  int64_t before = 0;
  for (int i = 0; i < kOrder / 2; ++i) {
    const int64_t next = (2 * cosine * current >> kWorkBits) - before + part[i];
    before = current;
    current = next;
  }
  return (cosine * current >> kWorkBits) - before + part[kOrder / 2] / 2 < 0;
}

// The first root above `fromQ13`, by steps of 40 Hz and then by bisection.
std::optional<int> NextRoot(const Symmetric& part, int fromQ13) {
  constexpr int kStepQ13 = 256;
  const bool startsNegative = IsNegativeAt(part, fromQ13);
  int below = fromQ13;
  while (IsNegativeAt(part, below + kStepQ13) == startsNegative) {
    below += kStepQ13;
    if (below >= kPiQ13) return std::nullopt;
  }
  for (int step = kStepQ13 / 2; step > 0; step /= 2) {
    if (IsNegativeAt(part, below + step) == startsNegative) below += step;
  }
  return below;
}

Lsf Mix(const Lsf& earlier, const Lsf& later, int32_t earlierShareQ14) {
  Lsf mix;
  for (int i = 0; i < kOrder; ++i) {
    mix[i] = static_cast<int16_t>(
        later[i] + RoundingShiftRight((earlier[i] - later[i]) * earlierShareQ14, 14));
  }
  return mix;
}

}  // namespace

bool KavrelIlbc_KeepLsfStable(Lsf& lsf) {
  const Lsf original = lsf;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i + 1 < kOrder; ++i) {
      int16_t& lower = lsf[i];
      int16_t& upper = lsf[i + 1];
      if (upper < lower) {
        upper = static_cast<int16_t>(lower + kNudgeQ13);
      } else if (upper - lower < kMinSpacingQ13) {
        lower -= kNudgeQ13;
        upper += kNudgeQ13;
      }
      lower = std::clamp(lower, kLowestLsfQ13, kHighestLsfQ13);
    }
  }
  return lsf != original;
}

Polynomial LsfToPolynomial(const Lsf& lsf) {
  const Symmetric p = ExpandRoots(lsf, 0);
  const Symmetric q = ExpandRoots(lsf, 1);
  Polynomial a = kFlatPolynomial;
  for (int i = 1; i <= kOrder; ++i) {
    const int64_t twice = p[i] + p[i - 1] + q[i] - q[i - 1];
    a[i] = SaturateTo<int16_t>(RoundingShiftRight(twice, kWorkBits + 1 - 12));
  }
  return a;
}

std::optional<Lsf> PolynomialToLsf(const Polynomial& polynomial) {
  const Symmetric parts[] = {SymmetricPart(polynomial, 1), SymmetricPart(polynomial, -1)};
  Lsf lsf;
  for (int i = 0; i < kOrder; ++i) {
    const auto root = NextRoot(parts[i % 2], i == 0 ? 0 : lsf[i - 1]);
    if (!root) return std::nullopt;
    lsf[i] = static_cast<int16_t>(*root);
  }
  return lsf;
}

Polynomials InterpolateLsf(const Mode& mode, const LsfSets& sets, Lsf& previous) {
  Polynomials polynomials{};
  for (int i = 0; i < mode.subBlocks; ++i) {
    if (mode.lsfSets == 1) {
      polynomials[i] = LsfToPolynomial(Mix(previous, sets[0], kEarlierShare20MsQ14[i]));
    } else if (i == 0) {
      polynomials[i] = LsfToPolynomial(Mix(previous, sets[0], kEarlierShare30MsQ14[i]));
    } else {
      polynomials[i] = LsfToPolynomial(Mix(sets[0], sets[1], kEarlierShare30MsQ14[i]));
    }
  }
  previous = sets[mode.lsfSets - 1];
  return polynomials;
}

Polynomials KavrelIlbc_InterpolateLsfForDecoding(const Mode& mode,
                                                 const FrameParameters& parameters, Lsf& previous) {
  LsfSets sets{};
  for (int i = 0; i < mode.lsfSets; ++i) {
    sets[i] = KavrelIlbc_DequantizeLsf(parameters.lsf[i]);
    KavrelIlbc_KeepLsfStable(sets[i]);
  }
  return InterpolateLsf(mode, sets, previous);
}

}  // namespace kavrel::ilbc
