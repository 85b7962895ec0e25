#include "audio_processing/aec/transform.h"

#include <xmmintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "audio_processing/utility/lane_fft.h"
#include "audio_processing/utility/real_fft.h"
#include "audio_processing/utility/real_fft_stages.h"

namespace kavrel::aec {
namespace {

using apm::Complex;

// A copy, because the lanes ask for no more than a float's alignment.
__m128 ToM128(const Float4& value) {
  __m128 m;
  std::memcpy(&m, &value.lanes, sizeof(m));
  return m;
}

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
  template <typename T>
  auto MirrorWeight(size_t k, bool toward) const {
    if constexpr (std::is_same_v<T, Float4>) {
      return broadcastMirrorWeights[toward ? 0 : 1][k];
    } else {
      return Complex<float>{mirrorWeights[k].re,
                            toward ? mirrorWeights[k].im : -mirrorWeights[k].im};
    }
  }

  template <typename T>
  const auto* PowersOf(size_t block) const {
    if constexpr (std::is_same_v<T, Float4>) {
      return block == 0 ? nullptr : &broadcastPowers[block];
    } else {
      return block == 0 ? nullptr : &powers[block];
    }
  }
};

const Plan& ThePlan() {
  static const Plan kPlan;
  return kPlan;
}

// The radix-4 butterflies of utility/real_fft_stages.h, unrolled for 64 points and computed in the
// same order, so that they round alike.
template <typename T, typename U>
[[gnu::always_inline]] inline Complex<T> Times(T re, T im, Complex<U> u) {
  return {re * u.re - im * u.im, re * u.im + im * u.re};
}

template <typename T, typename U = float>
[[gnu::always_inline]] inline void Butterfly(std::array<Complex<T>, kPoints>& z, size_t i,
                                             size_t span, const std::array<Complex<U>, 3>* u) {
  // Part by part, which keeps the compiler from copying whole points through memory.
  const T sum01Re = z[i].re + z[i + span].re;
  const T sum01Im = z[i].im + z[i + span].im;
  const T difference01Re = z[i].re - z[i + span].re;
  const T difference01Im = z[i].im - z[i + span].im;
  const T sum23Re = z[i + 2 * span].re + z[i + 3 * span].re;
  const T sum23Im = z[i + 2 * span].im + z[i + 3 * span].im;
  const T difference23Re = z[i + 2 * span].re - z[i + 3 * span].re;
  const T difference23Im = z[i + 2 * span].im - z[i + 3 * span].im;
  z[i] = {sum01Re + sum23Re, sum01Im + sum23Im};
  const T re1 = difference01Re - difference23Im;
  const T im1 = difference01Im + difference23Re;
  const T re2 = sum01Re - sum23Re;
  const T im2 = sum01Im - sum23Im;
  const T re3 = difference01Re + difference23Im;
  const T im3 = difference01Im - difference23Re;
  if (u == nullptr) {
    z[i + span] = {re1, im1};
    z[i + 2 * span] = {re2, im2};
    z[i + 3 * span] = {re3, im3};
  } else {
    z[i + span] = Times(re1, im1, (*u)[0]);
    z[i + 2 * span] = Times(re2, im2, (*u)[1]);
    z[i + 3 * span] = Times(re3, im3, (*u)[2]);
  }
}

template <typename T>
void ComplexFft(std::array<Complex<T>, kPoints>& z, const Plan& plan) {
  for (size_t block = 0; block < kPoints / 4; ++block) {
    Butterfly(z, 4 * block, 1, plan.PowersOf<T>(block));
  }
  for (size_t block = 0; block < kPoints / 16; ++block) {
    for (size_t i = 16 * block; i < 16 * block + 4; ++i) {
      Butterfly(z, i, 4, plan.PowersOf<T>(block));
    }
  }
  for (size_t i = 0; i < kPoints / 4; ++i) {
    Butterfly<T, float>(z, i, 16, nullptr);
  }
}

template <typename T>
Complex<T> PointOf(const std::array<T, kFftSize>& a, size_t i) {
  return {a[2 * i], a[2 * i + 1]};
}

template <typename T>
void SetPoint(std::array<T, kFftSize>& a, size_t i, Complex<T> value) {
  a[2 * i] = value.re;
  a[2 * i + 1] = value.im;
}

// Bit reversal, the complex transform, then the untangling of mirrored bins.
template <typename T>
void Forward(std::array<T, kFftSize>& a) {
  const Plan& plan = ThePlan();
  std::array<Complex<T>, kPoints> z;
  for (size_t i = 0; i < kPoints; ++i) z[i] = PointOf(a, kReversed[i]);
  ComplexFft(z, plan);
  for (size_t k = 1; k < kPoints / 2; ++k) {
    const Complex<T> bin = z[k];
    const Complex<T> mirror = z[kPoints - k];
    const Complex<T> difference = bin.MinusConjugate(mirror);
    const Complex<T> exchange = Times(difference.re, difference.im, plan.MirrorWeight<T>(k, true));
    SetPoint(a, k, bin - exchange);
    SetPoint(a, kPoints - k, mirror.PlusConjugate(exchange));
  }
  SetPoint(a, kPoints / 2, z[kPoints / 2]);
  a[0] = z[0].re + z[0].im;
  a[1] = z[0].re - z[0].im;
}

// The same steps backwards. A backward complex transform is a forward one of the points with their
// real and imaginary parts exchanged.
template <typename T>
void Inverse(std::array<T, kFftSize>& a) {
  const Plan& plan = ThePlan();
  const auto exchanged = [](Complex<T> value) { return Complex<T>{value.im, value.re}; };
  std::array<Complex<T>, kPoints> z;
  const T nyquist = (a[0] - a[1]) * 0.5F;
  z[0] = exchanged({a[0] - nyquist, nyquist});
  z[kReversed[kPoints / 2]] = exchanged(PointOf(a, kPoints / 2));
  for (size_t k = 1; k < kPoints / 2; ++k) {
    const Complex<T> bin = PointOf(a, k);
    const Complex<T> mirror = PointOf(a, kPoints - k);
    const Complex<T> difference = bin.MinusConjugate(mirror);
    const Complex<T> exchange = Times(difference.re, difference.im, plan.MirrorWeight<T>(k, false));
    z[kReversed[k]] = exchanged(bin - exchange);
    z[kReversed[kPoints - k]] = exchanged(mirror.PlusConjugate(exchange));
  }
  ComplexFft(z, plan);
  for (size_t i = 0; i < kPoints; ++i) SetPoint(a, i, exchanged(z[i]));
}

}  // namespace

void KavrelAec_RdftForward128(FftBatch& batch) { Forward(batch); }

void KavrelAec_RdftForward128(FftBuffer& buffer) { apm::LaneRealFftForward(buffer); }

void KavrelAec_RdftInverse128(FftBatch& batch) { Inverse(batch); }

void KavrelAec_RdftInverse128(FftBuffer& buffer) { apm::LaneRealFftInverse(buffer); }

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

std::array<Spectrum, Float4::kLanes> UnpackAll(const FftBatch& batch) {
  std::array<Spectrum, Float4::kLanes> spectra;
  // Four bins of the four lanes at a time, turned from lanes into bins.
  size_t bin = 1;
  for (; bin + Float4::kLanes <= kBins - 1; bin += Float4::kLanes) {
    for (size_t part = 0; part < 2; ++part) {
      __m128 v0 = ToM128(batch[2 * bin + part]);
      __m128 v1 = ToM128(batch[2 * bin + 2 + part]);
      __m128 v2 = ToM128(batch[2 * bin + 4 + part]);
      __m128 v3 = ToM128(batch[2 * bin + 6 + part]);
      _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
      _mm_storeu_ps(&(part == 0 ? spectra[0].re : spectra[0].im)[bin], v0);
      _mm_storeu_ps(&(part == 0 ? spectra[1].re : spectra[1].im)[bin], v1);
      _mm_storeu_ps(&(part == 0 ? spectra[2].re : spectra[2].im)[bin], v2);
      _mm_storeu_ps(&(part == 0 ? spectra[3].re : spectra[3].im)[bin], v3);
    }
  }
  for (int lane = 0; lane < Float4::kLanes; ++lane) {
    Spectrum& spectrum = spectra[lane];
    for (size_t rest = bin; rest < kBins - 1; ++rest) {
      spectrum.re[rest] = batch[2 * rest][lane];
      spectrum.im[rest] = batch[2 * rest + 1][lane];
    }
    spectrum.re.front() = batch[0][lane];
    spectrum.re.back() = batch[1][lane];
  }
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
