#include "audio_processing/aec/transform.h"

#include <cstdint>

#include "audio_processing/aec/lanes.h"
#include "audio_processing/utility/lane_fft.h"
#include "audio_processing/utility/real_fft.h"
#include "audio_processing/utility/real_fft_stages.h"

namespace kavrel::aec {
namespace {

using apm::Complex;

constexpr size_t kPoints = kFftSize / 2;  // The real samples, taken as complex points.
constexpr size_t kIndexBits = 6;
static_assert(size_t{1} << kIndexBits == kPoints);

constexpr auto kReversed = apm::MakeTable<uint8_t, kPoints>([](size_t i) {
  size_t reversed = 0;
  for (size_t bit = 0; bit < kIndexBits; ++bit)
    reversed |= (i >> bit & 1) << (kIndexBits - 1 - bit);
  return reversed;
});

// The tables of the general transform of utility/real_fft.h, with everything that its stages derive
// from them worked out once. Built by whichever thread comes first, and then only read.
struct Plan {
  Plan() {
    std::array<int, 2 + 8> ip{};
    std::array<float, kFftSize / 2> w{};
    KavrelRdft_MakeTwiddles(kFftSize / 4, ip.data(), w.data());
    KavrelRdft_MakeCosines(kFftSize / 4, ip.data(), &w[kFftSize / 4]);
    const apm::RdftTables tables(ip.data(), w.data());
    for (size_t block = 1; block < powers.size(); ++block) {
      const Complex<float> u{tables.twiddles[2 * block], tables.twiddles[2 * block + 1]};
      const Complex<float> u2 = u.Times(u);
      powers[block] = {u, u2, u2.Times(u)};
      for (size_t power = 0; power < 3; ++power) {
        const Complex<float> value = powers[block][power];
        broadcastPowers[block][power] = {Float4::Of(value.re, value.re, value.re, value.re),
                                         Float4::Of(value.im, value.im, value.im, value.im)};
      }
    }
    for (size_t k = 1; k < kPoints / 2; ++k) {
      mirrorWeights[k] = {0.5F - tables.cosines[tables.cosineCount - k], tables.cosines[k]};
      for (const float direction : {1.0F, -1.0F}) {
        const float re = mirrorWeights[k].re;
        const float im = direction * mirrorWeights[k].im;
        broadcastMirrorWeights[direction > 0 ? 0 : 1][k] = {Float4::Of(re, re, re, re),
                                                            Float4::Of(im, im, im, im)};
      }
    }
  }

  /// The first three powers of the twiddle of each block of four points in the first stage; the
  /// later stages use the first few of them again.
  std::array<std::array<Complex<float>, 3>, kPoints / 4> powers{};
  /// The same in every lane, which spares four signals at a time the copying into lanes.
  std::array<std::array<Complex<Float4>, 3>, kPoints / 4> broadcastPowers{};
  std::array<Complex<float>, kPoints / 2> mirrorWeights{};
  /// Toward the real spectrum, and away from it.
  std::array<std::array<Complex<Float4>, kPoints / 2>, 2> broadcastMirrorWeights{};

  /// The weight of mirrored bins k and n/2 - k: toward the real spectrum, or conjugated away from
  /// it.
  const Complex<Float4>& MirrorWeight(size_t k, bool toward) const {
    return broadcastMirrorWeights[toward ? 0 : 1][k];
  }

  const std::array<Complex<Float4>, 3>* PowersOf(size_t block) const {
    return block == 0 ? nullptr : &broadcastPowers[block];
  }
};

const Plan& ThePlan() {
  static const Plan kPlan;
  return kPlan;
}

// The radix-4 butterflies of utility/real_fft_stages.h, unrolled for 64 points and computed in the
// same order, so that they round alike. Points are loaded into locals and stored from them part by
// part, which keeps the compiler from copying whole points through memory.
using Point = Complex<Float4>;
using Powers = std::array<Point, 3>;
using Points = std::array<Point, kPoints>;

[[gnu::always_inline]] inline Point Times(Float4 re, Float4 im, const Point& u) {
  return {re * u.re - im * u.im, re * u.im + im * u.re};
}

struct Outputs {
  Point y0;
  Point y1;
  Point y2;
  Point y3;
};

// The second half of a butterfly, from the sums and differences of its two pairs of points.
[[gnu::always_inline]] inline Outputs Combine(const Point& sum01, const Point& difference01,
                                              const Point& sum23, const Point& difference23,
                                              const Powers* u) {
  Outputs y;
  y.y0 = {sum01.re + sum23.re, sum01.im + sum23.im};
  const Float4 re1 = difference01.re - difference23.im;
  const Float4 im1 = difference01.im + difference23.re;
  const Float4 re2 = sum01.re - sum23.re;
  const Float4 im2 = sum01.im - sum23.im;
  const Float4 re3 = difference01.re + difference23.im;
  const Float4 im3 = difference01.im - difference23.re;
  if (u == nullptr) {
    y.y1 = {re1, im1};
    y.y2 = {re2, im2};
    y.y3 = {re3, im3};
  } else {
    y.y1 = Times(re1, im1, (*u)[0]);
    y.y2 = Times(re2, im2, (*u)[1]);
    y.y3 = Times(re3, im3, (*u)[2]);
  }
  return y;
}

[[gnu::always_inline]] inline Outputs Butterfly(const Point& x0, const Point& x1, const Point& x2,
                                                const Point& x3, const Powers* u) {
  const Point sum01{x0.re + x1.re, x0.im + x1.im};
  const Point difference01{x0.re - x1.re, x0.im - x1.im};
  const Point sum23{x2.re + x3.re, x2.im + x3.im};
  const Point difference23{x2.re - x3.re, x2.im - x3.im};
  return Combine(sum01, difference01, sum23, difference23, u);
}

// The same where the second and fourth points are +0. Subtracting +0 changes nothing, not even the
// sign of a zero; adding it turns -0 into +0, so the sums are still computed.
[[gnu::always_inline]] inline Outputs ButterflyOfEvenPoints(const Point& x0, const Point& x2,
                                                            const Powers* u) {
  const Float4 zero{};
  const Point sum01{x0.re + zero, x0.im + zero};
  const Point sum23{x2.re + zero, x2.im + zero};
  return Combine(sum01, x0, sum23, x2, u);
}

[[gnu::always_inline]] inline void Store(Points& z, size_t i, size_t span, const Outputs& y) {
  z[i] = y.y0;
  z[i + span] = y.y1;
  z[i + 2 * span] = y.y2;
  z[i + 3 * span] = y.y3;
}

[[gnu::always_inline]] inline Point Exchanged(const Point& value) { return {value.im, value.re}; }

template <typename T>
[[gnu::always_inline]] inline Complex<T> PointOf(const std::array<T, kFftSize>& a, size_t i) {
  return {a[2 * i], a[2 * i + 1]};
}

template <typename T>
[[gnu::always_inline]] inline void SetPoint(std::array<T, kFftSize>& a, size_t i,
                                            Complex<T> value) {
  a[2 * i] = value.re;
  a[2 * i + 1] = value.im;
}

// With bit-reversed input, the first stage's block b takes the points reversed(4b) + 0, 32, 16 and
// 48, so it loads them straight from where they lie.
constexpr std::array<size_t, 4> kFirstStageOffsets{0, 32, 16, 48};

template <bool kExchange>
[[gnu::always_inline]] inline void FirstStage(const FftBatch& a, Points& z, const Plan& plan) {
  for (size_t block = 0; block < kPoints / 4; ++block) {
    const Float4* first = &a[2 * kReversed[4 * block]];
    const auto load = [first](size_t which) {
      const Point value{first[2 * kFirstStageOffsets[which]],
                        first[2 * kFirstStageOffsets[which] + 1]};
      return kExchange ? Exchanged(value) : value;
    };
    Store(z, 4 * block, 1, Butterfly(load(0), load(1), load(2), load(3), plan.PowersOf(block)));
  }
}

[[gnu::always_inline]] inline void MiddleStage(Points& z, const Plan& plan) {
  for (size_t block = 0; block < kPoints / 16; ++block) {
    for (size_t i = 16 * block; i < 16 * block + 4; ++i) {
      Store(z, i, 4, Butterfly(z[i], z[i + 4], z[i + 8], z[i + 12], plan.PowersOf(block)));
    }
  }
}

constexpr size_t kLastSpan = kPoints / 4;

// The mirrored bins k and n/2 - k, which the complex transform mixes, toward the real spectrum and
// away from it.
struct Mirrored {
  Point low;
  Point high;
};

[[gnu::always_inline]] inline Mirrored Mix(const Point& bin, const Point& mirror,
                                           const Point& weight) {
  const Float4 differenceRe = bin.re - mirror.re;
  const Float4 differenceIm = bin.im + mirror.im;
  const Point exchange = Times(differenceRe, differenceIm, weight);
  return {{bin.re - exchange.re, bin.im - exchange.im},
          {mirror.re + exchange.re, mirror.im - exchange.im}};
}

[[gnu::always_inline]] inline Outputs LastButterfly(const Points& z, size_t i) {
  return Butterfly(z[i], z[i + kLastSpan], z[i + 2 * kLastSpan], z[i + 3 * kLastSpan], nullptr);
}

template <bool kAdd>
[[gnu::always_inline]] inline void Put(FftBatch& a, size_t i, const Point& value) {
  if constexpr (kAdd) {
    a[2 * i] += value.re;
    a[2 * i + 1] += value.im;
  } else {
    SetPoint(a, i, value);
  }
}

template <bool kAdd = false>
[[gnu::always_inline]] inline void MixInto(FftBatch& a, size_t k, const Point& bin,
                                           const Point& mirror, const Plan& plan) {
  const Mirrored mixed = Mix(bin, mirror, plan.MirrorWeight(k, true));
  Put<kAdd>(a, k, mixed.low);
  Put<kAdd>(a, kPoints - k, mixed.high);
}

// The last complex stage and the untangling of mirrored bins k and n/2 - k in one pass: the
// butterflies i and 16 - i give the four such pairs between them, untangled as they come out.
template <bool kAdd = false>
void LastStageToRealSpectrum(const Points& z, FftBatch& a, const Plan& plan) {
  const Outputs first = LastButterfly(z, 0);
  Put<kAdd>(a, kPoints / 2, first.y2);
  Put<kAdd>(a, 0, {first.y0.re + first.y0.im, first.y0.re - first.y0.im});
  MixInto<kAdd>(a, kLastSpan, first.y1, first.y3, plan);
  const Outputs middle = LastButterfly(z, kLastSpan / 2);
  MixInto<kAdd>(a, kLastSpan / 2, middle.y0, middle.y3, plan);
  MixInto<kAdd>(a, kLastSpan / 2 + kLastSpan, middle.y1, middle.y2, plan);
  for (size_t i = 1; i < kLastSpan / 2; ++i) {
    const Outputs y = LastButterfly(z, i);
    const Outputs partner = LastButterfly(z, kLastSpan - i);
    MixInto<kAdd>(a, i, y.y0, partner.y3, plan);
    MixInto<kAdd>(a, i + kLastSpan, y.y1, partner.y2, plan);
    MixInto<kAdd>(a, kLastSpan - i, partner.y0, y.y3, plan);
    MixInto<kAdd>(a, 2 * kLastSpan - i, partner.y1, y.y2, plan);
  }
}

// Bit reversal (folded into the first stage's loads), the complex transform, then the untangling
// of mirrored bins.
void Forward(FftBatch& a) {
  const Plan& plan = ThePlan();
  Points z;
  FirstStage<false>(a, z, plan);
  MiddleStage(z, plan);
  LastStageToRealSpectrum(z, a, plan);
}

// Untangles the mirrored bins in place, as the first step back.
void UntangleBack(FftBatch& a, const Plan& plan) {
  const Float4 nyquist = (a[0] - a[1]) * 0.5F;
  a[0] = a[0] - nyquist;
  a[1] = nyquist;
  for (size_t k = 1; k < kPoints / 2; ++k) {
    const Mirrored mixed = Mix(PointOf(a, k), PointOf(a, kPoints - k), plan.MirrorWeight(k, false));
    SetPoint(a, k, mixed.low);
    SetPoint(a, kPoints - k, mixed.high);
  }
}

// The same steps backwards. A backward complex transform is a forward one of the points with their
// real and imaginary parts exchanged.
void Inverse(FftBatch& a) {
  const Plan& plan = ThePlan();
  UntangleBack(a, plan);
  Points z;
  FirstStage<true>(a, z, plan);
  MiddleStage(z, plan);
  for (size_t i = 0; i < kLastSpan; ++i) {
    const Outputs y =
        Butterfly(z[i], z[i + kLastSpan], z[i + 2 * kLastSpan], z[i + 3 * kLastSpan], nullptr);
    SetPoint(a, i, Exchanged(y.y0));
    SetPoint(a, i + kLastSpan, Exchanged(y.y1));
    SetPoint(a, i + 2 * kLastSpan, Exchanged(y.y2));
    SetPoint(a, i + 3 * kLastSpan, Exchanged(y.y3));
  }
}

// Back, scaled, the second half cleared, forward again and added to the sum. The backward
// transform's last stage gives the points i and i + 16 of the first half from its butterfly i, and
// those two are just what the forward transform's first stage takes into its block reversed(i),
// with zeros for the rest. So neither the discarded half nor the zeros are ever computed, stored or
// loaded, and the result goes straight into the sum.
void AddFirstHalf(FftBatch& a, FftBatch& sum) {
  const Plan& plan = ThePlan();
  UntangleBack(a, plan);
  Points back;
  FirstStage<true>(a, back, plan);
  MiddleStage(back, plan);
  Points z;
  for (size_t i = 0; i < kLastSpan; ++i) {
    const Point& x0 = back[i];
    const Point& x1 = back[i + kLastSpan];
    const Point& x2 = back[i + 2 * kLastSpan];
    const Point& x3 = back[i + 3 * kLastSpan];
    const Point sum01{x0.re + x1.re, x0.im + x1.im};
    const Point difference01{x0.re - x1.re, x0.im - x1.im};
    const Point sum23{x2.re + x3.re, x2.im + x3.im};
    const Point difference23{x2.re - x3.re, x2.im - x3.im};
    // The backward transform's outputs i and i + 16, with their parts exchanged back, and scaled.
    const Point first{(sum01.im + sum23.im) * kInverseScale, (sum01.re + sum23.re) * kInverseScale};
    const Point second{(difference01.im + difference23.re) * kInverseScale,
                       (difference01.re - difference23.im) * kInverseScale};
    const size_t block = kReversed[i] >> 2;
    Store(z, 4 * block, 1, ButterflyOfEvenPoints(first, second, plan.PowersOf(block)));
  }
  MiddleStage(z, plan);
  LastStageToRealSpectrum<true>(z, sum, plan);
}

}  // namespace

void KavrelAec_RdftForward128(FftBatch& batch) { Forward(batch); }

void KavrelAec_RdftForward128(FftBuffer& buffer) { apm::LaneRealFftForward(buffer); }

void KavrelAec_RdftInverse128(FftBatch& batch) { Inverse(batch); }

void KavrelAec_RdftInverse128(FftBuffer& buffer) { apm::LaneRealFftInverse(buffer); }

void KavrelAec_AddFirstHalf128(FftBatch& batch, FftBatch& sum) { AddFirstHalf(batch, sum); }

Spectrum Unpack(const FftBatch& batch, int lane) {
  Spectrum spectrum;
  spectrum.re.front() = batch[0][lane];
  spectrum.re.back() = batch[1][lane];
  for (size_t bin = 1; bin < kBins - 1; ++bin) {
    spectrum.re[bin] = batch[2 * bin][lane];
    spectrum.im[bin] = batch[2 * bin + 1][lane];
  }
  return spectrum;
}

template <size_t kCount>
void UnpackLanes(const FftBatch& batch, const std::array<Spectrum*, kCount>& spectra) {
  static_assert(kCount <= Float4::kLanes);
  // Four bins of each lane at a time, turned from lanes into bins.
  constexpr size_t kLast = kBins - 1;
  size_t bin = 1;
  for (; bin + Float4::kLanes <= kLast; bin += Float4::kLanes) {
    for (size_t part = 0; part < 2; ++part) {
      std::array<Float4, Float4::kLanes> rows;
      Transpose(batch[2 * bin + part], batch[2 * bin + 2 + part], batch[2 * bin + 4 + part],
                batch[2 * bin + 6 + part], rows.data());
      for (size_t lane = 0; lane < kCount; ++lane) {
        rows[lane].Store(&(part == 0 ? spectra[lane]->re : spectra[lane]->im)[bin]);
      }
    }
  }
  for (size_t lane = 0; lane < kCount; ++lane) {
    Spectrum& spectrum = *spectra[lane];
    const int index = static_cast<int>(lane);
    for (size_t rest = bin; rest < kLast; ++rest) {
      spectrum.re[rest] = batch[2 * rest][index];
      spectrum.im[rest] = batch[2 * rest + 1][index];
    }
    spectrum.re.front() = batch[0][index];
    spectrum.re.back() = batch[1][index];
  }
}

template void UnpackLanes(const FftBatch&, const std::array<Spectrum*, 2>&);
template void UnpackLanes(const FftBatch&, const std::array<Spectrum*, 4>&);

std::array<Spectrum, Float4::kLanes> UnpackAll(const FftBatch& batch) {
  std::array<Spectrum, Float4::kLanes> spectra;
  const std::array lanes{&spectra[0], &spectra[1], &spectra[2], &spectra[3]};
  UnpackLanes(batch, lanes);
  return spectra;
}

FftBuffer Pack(const Spectrum& spectrum) {
  FftBuffer packed;
  for (size_t bin = 0; bin < kBins - 1; ++bin) {
    packed[2 * bin] = spectrum.re[bin];
    packed[2 * bin + 1] = spectrum.im[bin];
  }
  packed[1] = spectrum.re.back();
  return packed;
}

}  // namespace kavrel::aec
