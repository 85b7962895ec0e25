#include "audio_processing/utility/lane_fft.h"

#include <xmmintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

#include "audio_processing/utility/float4.h"
#include "audio_processing/utility/real_fft.h"
#include "audio_processing/utility/real_fft_stages.h"

namespace kavrel::apm {
namespace {

constexpr size_t kLanes = Float4::kLanes;
constexpr size_t kMaxSize = 256;
constexpr size_t kMaxLanePoints = kMaxSize / 2 / kLanes;

// The complex transform of n/2 points z[m] takes point m = m1 + 4 m2 into lane m1. With w the
// (n/2)-th root of unity, its result Z[k2 + L k1] (L = n/8 points a lane) is the 4-point transform
// over m1 of w^(m1 k2) times the L-point transform over m2 of lane m1.
class LanePlan {
 public:
  explicit LanePlan(size_t n) : _lanePoints(n / 2 / kLanes) {
    KavrelRdft_MakeTwiddles(static_cast<int>(n / 4), _ip.data(), _w.data());
    KavrelRdft_MakeCosines(static_cast<int>(n / 4), _ip.data(), &_w[n / 4]);
    const int bits = std::countr_zero(_lanePoints);
    for (size_t i = 0; i < _lanePoints; ++i) {
      size_t reversed = 0;
      for (int bit = 0; bit < bits; ++bit) reversed |= (i >> bit & 1) << (bits - 1 - bit);
      _reversed[i] = reversed;
    }
    for (size_t k2 = 0; k2 < _lanePoints; ++k2) {
      std::array<float, kLanes> re{};
      std::array<float, kLanes> im{};
      for (size_t m1 = 0; m1 < kLanes; ++m1) {
        const double angle =
            2 * std::numbers::pi * static_cast<double>(m1 * k2) / static_cast<double>(n / 2);
        re[m1] = static_cast<float>(std::cos(angle));
        im[m1] = static_cast<float>(std::sin(angle));
      }
      _twiddles[k2] = {Float4::Load(re.data()), Float4::Load(im.data())};
    }
  }

  RdftTables Tables() const { return {_ip.data(), _w.data()}; }

  /// Transforms the n/2 interleaved points of `a` in place. Exchanging their real and imaginary
  /// parts on the way in and out makes the transform a backward one.
  void Transform(float* a, bool exchange) const;

 private:
  static __m128 ToM128(Float4 value) { return std::bit_cast<__m128>(value.lanes); }
  static Float4 ToFloat4(__m128 value) { return {std::bit_cast<Float4::Lanes>(value)}; }

  size_t _lanePoints;
  std::array<int, 2 + 16> _ip{};
  std::array<float, kMaxSize / 2> _w{};
  std::array<size_t, kMaxLanePoints> _reversed{};
  std::array<Complex<Float4>, kMaxLanePoints> _twiddles{};
};

void LanePlan::Transform(float* a, bool exchange) const {
  // The lanes' transforms, from bit-reversed order.
  std::array<Float4, 2 * kMaxLanePoints> lanes;
  for (size_t m2 = 0; m2 < _lanePoints; ++m2) {
    const __m128 low = _mm_loadu_ps(a + 2 * kLanes * m2);
    const __m128 high = _mm_loadu_ps(a + 2 * kLanes * m2 + kLanes);
    __m128 re = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    __m128 im = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    if (exchange) std::swap(re, im);
    lanes[2 * _reversed[m2]] = ToFloat4(re);
    lanes[2 * _reversed[m2] + 1] = ToFloat4(im);
  }
  ComplexButterflies(ComplexPoints<Float4>{lanes.data()}, _lanePoints, Tables());

  // Four values of k2 at a time: twiddle, turn the lanes from m1 to k2, and join.
  for (size_t k2 = 0; k2 < _lanePoints; k2 += kLanes) {
    const auto twiddled = [&](size_t j) {
      const Float4 re = lanes[2 * (k2 + j)];
      const Float4 im = lanes[2 * (k2 + j) + 1];
      const Complex<Float4>& u = _twiddles[k2 + j];
      return Complex<Float4>{re * u.re - im * u.im, re * u.im + im * u.re};
    };
    const Complex<Float4> y0 = twiddled(0);
    const Complex<Float4> y1 = twiddled(1);
    const Complex<Float4> y2 = twiddled(2);
    const Complex<Float4> y3 = twiddled(3);
    __m128 re0 = ToM128(y0.re);
    __m128 re1 = ToM128(y1.re);
    __m128 re2 = ToM128(y2.re);
    __m128 re3 = ToM128(y3.re);
    __m128 im0 = ToM128(y0.im);
    __m128 im1 = ToM128(y1.im);
    __m128 im2 = ToM128(y2.im);
    __m128 im3 = ToM128(y3.im);
    _MM_TRANSPOSE4_PS(re0, re1, re2, re3);
    _MM_TRANSPOSE4_PS(im0, im1, im2, im3);
    const Complex<Float4> x0{ToFloat4(re0), ToFloat4(im0)};
    const Complex<Float4> x1{ToFloat4(re1), ToFloat4(im1)};
    const Complex<Float4> x2{ToFloat4(re2), ToFloat4(im2)};
    const Complex<Float4> x3{ToFloat4(re3), ToFloat4(im3)};
    const Complex<Float4> sum02 = x0 + x2;
    const Complex<Float4> difference02 = x0 - x2;
    const Complex<Float4> sum13 = x1 + x3;
    const Complex<Float4> difference13 = x1 - x3;
    const std::array<Complex<Float4>, kLanes> joined{
        sum02 + sum13, difference02.PlusITimes(difference13), sum02 - sum13,
        difference02.MinusITimes(difference13)};
    for (size_t k1 = 0; k1 < kLanes; ++k1) {
      __m128 outRe = ToM128(joined[k1].re);
      __m128 outIm = ToM128(joined[k1].im);
      if (exchange) std::swap(outRe, outIm);
      float* out = a + 2 * (k2 + _lanePoints * k1);
      _mm_storeu_ps(out, _mm_unpacklo_ps(outRe, outIm));
      _mm_storeu_ps(out + kLanes, _mm_unpackhi_ps(outRe, outIm));
    }
  }
}

// Built by whichever thread comes first, and then only read.
const LanePlan& PlanFor(size_t n) {
  static const LanePlan kSmall(kMaxSize / 2);
  static const LanePlan kLarge(kMaxSize);
  return n == kMaxSize ? kLarge : kSmall;
}

}  // namespace

void LaneRealFftForward(std::span<float> a) {
  const LanePlan& plan = PlanFor(a.size());
  plan.Transform(a.data(), false);
  KavrelRdft_RealForwardPost(a, plan.Tables());
}

void LaneRealFftInverse(std::span<float> a) {
  const LanePlan& plan = PlanFor(a.size());
  KavrelRdft_RealBackwardPre(a, plan.Tables());
  plan.Transform(a.data(), true);
}

}  // namespace kavrel::apm
