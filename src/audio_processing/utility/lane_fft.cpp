#include "audio_processing/utility/lane_fft.h"

#include <xmmintrin.h>

#include <array>
#include <bit>
#include <cstddef>

#include "audio_processing/utility/real_fft.h"
#include "audio_processing/utility/real_fft_stages.h"

namespace kavrel::apm {
namespace {

constexpr size_t kLanes = 4;
constexpr size_t kMaxSize = 256;
constexpr size_t kMaxPoints = kMaxSize / 2;

using Vector = __m128;

struct ComplexVector {
  Vector re;
  Vector im;
};

// The operations of Complex in real_fft_stages.h, lane by lane and in the same order.
[[gnu::always_inline]] inline ComplexVector Add(ComplexVector a, ComplexVector b) {
  return {_mm_add_ps(a.re, b.re), _mm_add_ps(a.im, b.im)};
}
[[gnu::always_inline]] inline ComplexVector Subtract(ComplexVector a, ComplexVector b) {
  return {_mm_sub_ps(a.re, b.re), _mm_sub_ps(a.im, b.im)};
}
[[gnu::always_inline]] inline ComplexVector Times(ComplexVector a, ComplexVector u) {
  return {_mm_sub_ps(_mm_mul_ps(a.re, u.re), _mm_mul_ps(a.im, u.im)),
          _mm_add_ps(_mm_mul_ps(a.re, u.im), _mm_mul_ps(a.im, u.re))};
}
[[gnu::always_inline]] inline ComplexVector PlusITimes(ComplexVector a, ComplexVector b) {
  return {_mm_sub_ps(a.re, b.im), _mm_add_ps(a.im, b.re)};
}
[[gnu::always_inline]] inline ComplexVector MinusITimes(ComplexVector a, ComplexVector b) {
  return {_mm_add_ps(a.re, b.im), _mm_sub_ps(a.im, b.re)};
}
[[gnu::always_inline]] inline ComplexVector PlusConjugate(ComplexVector a, ComplexVector b) {
  return {_mm_add_ps(a.re, b.re), _mm_sub_ps(a.im, b.im)};
}
[[gnu::always_inline]] inline ComplexVector MinusConjugate(ComplexVector a, ComplexVector b) {
  return {_mm_sub_ps(a.re, b.re), _mm_add_ps(a.im, b.im)};
}

ComplexVector Broadcast(Complex<float> value) {
  return {_mm_set1_ps(value.re), _mm_set1_ps(value.im)};
}

[[gnu::always_inline]] inline Vector ReversedLanes(Vector v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// The complex points in two arrays, real and imaginary parts apart.
struct Points {
  ComplexVector Load(size_t i) const { return {_mm_loadu_ps(&re[i]), _mm_loadu_ps(&im[i])}; }
  void Store(size_t i, ComplexVector value) {
    _mm_storeu_ps(&re[i], value.re);
    _mm_storeu_ps(&im[i], value.im);
  }

  std::array<float, kMaxPoints> re;
  std::array<float, kMaxPoints> im;
};

// Interleaved points of a packed array: four from `i` on, or the four that end at `i` backwards.
[[gnu::always_inline]] inline ComplexVector LoadInterleaved(const float* a, size_t i) {
  const Vector low = _mm_loadu_ps(a + 2 * i);
  const Vector high = _mm_loadu_ps(a + 2 * i + kLanes);
  return {_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)),
          _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))};
}
[[gnu::always_inline]] inline ComplexVector LoadInterleavedBackwards(const float* a, size_t last) {
  const ComplexVector forwards = LoadInterleaved(a, last - (kLanes - 1));
  return {ReversedLanes(forwards.re), ReversedLanes(forwards.im)};
}
// The points at the four indices of a packed array, one to a lane.
[[gnu::always_inline]] inline ComplexVector Gather(const float* a, size_t p0, size_t p1, size_t p2,
                                                   size_t p3) {
  const auto pair = [a](size_t p) { return reinterpret_cast<const __m64*>(a + 2 * p); };
  const Vector low = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(p0)), pair(p1));
  const Vector high = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(p2)), pair(p3));
  return {_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)),
          _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))};
}
[[gnu::always_inline]] inline void StoreInterleaved(float* a, size_t i, ComplexVector value) {
  _mm_storeu_ps(a + 2 * i, _mm_unpacklo_ps(value.re, value.im));
  _mm_storeu_ps(a + 2 * i + kLanes, _mm_unpackhi_ps(value.re, value.im));
}
[[gnu::always_inline]] inline void StoreInterleavedBackwards(float* a, size_t last,
                                                             ComplexVector value) {
  StoreInterleaved(a, last - (kLanes - 1), {ReversedLanes(value.re), ReversedLanes(value.im)});
}

class Plan {
 public:
  explicit Plan(size_t n) : _points(n / 2) {
    KavrelRdft_MakeTwiddles(static_cast<int>(n / 4), _ip.data(), _w.data());
    KavrelRdft_MakeCosines(static_cast<int>(n / 4), _ip.data(), &_w[n / 4]);
    const RdftTables tables = Tables();
    const int bits = std::countr_zero(_points);
    for (size_t i = 0; i < _points; ++i) {
      size_t reversed = 0;
      for (int bit = 0; bit < bits; ++bit) reversed |= (i >> bit & 1) << (bits - 1 - bit);
      _reversed[i] = reversed;
    }
    // As Radix4Stage works them out. Block 0, whose twiddle is 1, is left as it is.
    _powers[0] = {{{1, 0}, {1, 0}, {1, 0}}};
    for (size_t block = 1; 4 * block < _points; ++block) {
      const Complex<float> u{tables.twiddles[2 * block], tables.twiddles[2 * block + 1]};
      const Complex<float> u2 = u.Times(u);
      _powers[block] = {u, u2, u2.Times(u)};
      for (size_t power = 0; power < 3; ++power) {
        _broadcastPowers[block][power] = Broadcast(_powers[block][power]);
      }
    }
    const size_t stride = 2 * tables.cosineCount / _points;
    for (size_t k = 1; k < _points / 2; ++k) {
      _mirrorWeights[k] = {0.5F - tables.cosines[tables.cosineCount - k * stride],
                           tables.cosines[k * stride]};
    }
    for (size_t group = 0; group < _points / (kLanes * kLanes); ++group) {
      for (size_t power = 0; power < 3; ++power) {
        const auto lane = [&](size_t l) { return _powers[group * kLanes + l][power]; };
        _firstStagePowers[group][power] = {
            _mm_setr_ps(lane(0).re, lane(1).re, lane(2).re, lane(3).re),
            _mm_setr_ps(lane(0).im, lane(1).im, lane(2).im, lane(3).im)};
      }
    }
    for (size_t k = 1; k + kLanes <= _points / 2; k += kLanes) {
      for (const float direction : {1.0F, -1.0F}) {
        const auto lane = [&](size_t l) { return _mirrorWeights[k + l]; };
        _mirrorWeightLanes[direction > 0 ? 0 : 1][k / kLanes] = {
            _mm_setr_ps(lane(0).re, lane(1).re, lane(2).re, lane(3).re),
            _mm_setr_ps(direction * lane(0).im, direction * lane(1).im, direction * lane(2).im,
                        direction * lane(3).im)};
      }
    }
  }

  RdftTables Tables() const { return {_ip.data(), _w.data()}; }
  size_t PointCount() const { return _points; }

  /// The complex transform of the packed points of `a`, taken in bit-reversed order, into z in
  /// natural order; or, with their parts exchanged, back into `a` with the parts exchanged again.
  template <bool kExchanged>
  void ComplexStages(float* a, Points& z) const;
  void MixMirroredBins(const Points& in, float* out, float direction) const;
  /// The same in place, on packed points.
  void MixMirroredBins(float* a, float direction) const;

 private:
  [[gnu::always_inline]] static void Butterfly(Points& z, size_t i, size_t span,
                                               const ComplexVector* u);
  template <bool kExchanged>
  void FirstStage(const float* a, Points& z) const;
  ComplexVector MirrorWeights(size_t k, float direction) const;

  size_t _points;
  std::array<int, 2 + 16> _ip{};
  std::array<float, kMaxSize / 2> _w{};
  std::array<size_t, kMaxPoints> _reversed{};
  std::array<std::array<Complex<float>, 3>, kMaxPoints / 4> _powers{};
  std::array<Complex<float>, kMaxPoints / 2> _mirrorWeights{};
  /// The same, four to a vector: the first stage's by groups of four blocks, and the weights from
  /// bin k = 1, 5, 9, ... on, toward the real spectrum and away from it.
  std::array<std::array<ComplexVector, 3>, kMaxPoints / (kLanes * kLanes)> _firstStagePowers{};
  /// The powers of each block, the same in every lane, for the later stages.
  std::array<std::array<ComplexVector, 3>, kMaxPoints / 4> _broadcastPowers{};
  std::array<std::array<ComplexVector, kMaxPoints / 2 / kLanes>, 2> _mirrorWeightLanes{};
};

// Four butterflies side by side, each lane with its own points.
[[gnu::always_inline]] inline std::array<ComplexVector, 4> Radix4(ComplexVector x0,
                                                                  ComplexVector x1,
                                                                  ComplexVector x2,
                                                                  ComplexVector x3,
                                                                  const ComplexVector* u) {
  const ComplexVector sum01 = Add(x0, x1);
  const ComplexVector difference01 = Subtract(x0, x1);
  const ComplexVector sum23 = Add(x2, x3);
  const ComplexVector difference23 = Subtract(x2, x3);
  std::array<ComplexVector, 4> y{Add(sum01, sum23), PlusITimes(difference01, difference23),
                                 Subtract(sum01, sum23), MinusITimes(difference01, difference23)};
  if (u != nullptr) {
    y[1] = Times(y[1], u[0]);
    y[2] = Times(y[2], u[1]);
    y[3] = Times(y[3], u[2]);
  }
  return y;
}

// Four butterflies of the same stage side by side: points i to i + 3, and those at 1, 2 and 3
// spans beyond them.
inline void Plan::Butterfly(Points& z, size_t i, size_t span, const ComplexVector* u) {
  const std::array<ComplexVector, 4> y =
      Radix4(z.Load(i), z.Load(i + span), z.Load(i + 2 * span), z.Load(i + 3 * span), u);
  for (size_t j = 0; j < 4; ++j) z.Store(i + j * span, y[j]);
}

// Blocks of a single butterfly, each with its own twiddle: four blocks at a time, one to a lane,
// and then the second stage on the same points.
// Lane l of the butterflies' point j is the bit-reversed point group + 4l + j, gathered straight
// from the packed array; the results are turned back so that each block's points lie side by side.
template <bool kExchanged>
void Plan::FirstStage(const float* a, Points& z) const {
  // The lanes' indices differ by the reversal of 4l, as the bits of 4l and group + j never meet.
  const size_t lane1 = _reversed[kLanes];
  const size_t lane2 = _reversed[2 * kLanes];
  const size_t lane3 = _reversed[3 * kLanes];
  for (size_t group = 0; group < _points; group += kLanes * kLanes) {
    std::array<ComplexVector, 4> x;
    for (size_t j = 0; j < kLanes; ++j) {
      const float* first = a + 2 * _reversed[group + j];
      const ComplexVector points = Gather(first, 0, lane1, lane2, lane3);
      x[j] = kExchanged ? ComplexVector{points.im, points.re} : points;
    }
    std::array<ComplexVector, 4> y =
        Radix4(x[0], x[1], x[2], x[3], _firstStagePowers[group / (kLanes * kLanes)].data());
    _MM_TRANSPOSE4_PS(y[0].re, y[1].re, y[2].re, y[3].re);
    _MM_TRANSPOSE4_PS(y[0].im, y[1].im, y[2].im, y[3].im);
    // The second stage's block of these 16 points, while they are at hand.
    const size_t block = group / (kLanes * kLanes);
    y = Radix4(y[0], y[1], y[2], y[3], block == 0 ? nullptr : _broadcastPowers[block].data());
    for (size_t j = 0; j < kLanes; ++j) z.Store(group + kLanes * j, y[j]);
  }
}

// The stages of ComplexButterflies: bit-reversed to natural order.
template <bool kExchanged>
void Plan::ComplexStages(float* a, Points& z) const {
  FirstStage<kExchanged>(a, z);
  // Backwards, the last stage exchanges the parts back into the packed array.
  const auto storeLast = [&](size_t i, ComplexVector value) {
    if constexpr (kExchanged) {
      StoreInterleaved(a, i, {value.im, value.re});
    } else {
      z.Store(i, value);
    }
  };
  size_t span = kLanes * kLanes;
  for (; 4 * span <= _points; span *= 4) {
    const bool last = 4 * span == _points;
    for (size_t block = 0; block * 4 * span < _points; ++block) {
      const ComplexVector* u = block == 0 ? nullptr : _broadcastPowers[block].data();
      for (size_t i = block * 4 * span; i < block * 4 * span + span; i += kLanes) {
        if (last) {
          const std::array<ComplexVector, 4> y =
              Radix4(z.Load(i), z.Load(i + span), z.Load(i + 2 * span), z.Load(i + 3 * span), u);
          for (size_t j = 0; j < 4; ++j) storeLast(i + j * span, y[j]);
        } else {
          Butterfly(z, i, span, u);
        }
      }
    }
  }
  if (span < _points) {
    for (size_t i = 0; i < span; i += kLanes) {
      const ComplexVector x0 = z.Load(i);
      const ComplexVector x1 = z.Load(i + span);
      storeLast(i, Add(x0, x1));
      storeLast(i + span, Subtract(x0, x1));
    }
  }
}

ComplexVector Plan::MirrorWeights(size_t k, float direction) const {
  return _mirrorWeightLanes[direction > 0 ? 0 : 1][k / kLanes];
}

// As MixMirroredBins of real_fft_stages.h, four pairs at a time, from the points apart to packed
// ones. Bins 0 and n/4 are left to the caller.
void Plan::MixMirroredBins(const Points& in, float* out, float direction) const {
  const size_t count = _points;
  for (size_t k = 1; k < count / 2; k += kLanes) {
    if (k + kLanes > count / 2) {  // The last ones alone.
      for (; k < count / 2; ++k) {
        const Complex<float> weight{_mirrorWeights[k].re, direction * _mirrorWeights[k].im};
        const Complex<float> bin{in.re[k], in.im[k]};
        const Complex<float> mirror{in.re[count - k], in.im[count - k]};
        const Complex<float> exchange = bin.MinusConjugate(mirror).Times(weight);
        const Complex<float> low = bin - exchange;
        const Complex<float> high = mirror.PlusConjugate(exchange);
        out[2 * k] = low.re;
        out[2 * k + 1] = low.im;
        out[2 * (count - k)] = high.re;
        out[2 * (count - k) + 1] = high.im;
      }
      break;
    }
    const ComplexVector bin = in.Load(k);
    const ComplexVector forwards = in.Load(count - k - (kLanes - 1));
    const ComplexVector mirror{ReversedLanes(forwards.re), ReversedLanes(forwards.im)};
    const ComplexVector exchange = Times(MinusConjugate(bin, mirror), MirrorWeights(k, direction));
    StoreInterleaved(out, k, Subtract(bin, exchange));
    StoreInterleavedBackwards(out, count - k, PlusConjugate(mirror, exchange));
  }
}

void Plan::MixMirroredBins(float* a, float direction) const {
  const size_t count = _points;
  for (size_t k = 1; k < count / 2; k += kLanes) {
    if (k + kLanes > count / 2) {
      for (; k < count / 2; ++k) {
        const Complex<float> weight{_mirrorWeights[k].re, direction * _mirrorWeights[k].im};
        const Complex<float> bin{a[2 * k], a[2 * k + 1]};
        const Complex<float> mirror{a[2 * (count - k)], a[2 * (count - k) + 1]};
        const Complex<float> exchange = bin.MinusConjugate(mirror).Times(weight);
        const Complex<float> low = bin - exchange;
        const Complex<float> high = mirror.PlusConjugate(exchange);
        a[2 * k] = low.re;
        a[2 * k + 1] = low.im;
        a[2 * (count - k)] = high.re;
        a[2 * (count - k) + 1] = high.im;
      }
      break;
    }
    const ComplexVector bin = LoadInterleaved(a, k);
    const ComplexVector mirror = LoadInterleavedBackwards(a, count - k);
    const ComplexVector exchange = Times(MinusConjugate(bin, mirror), MirrorWeights(k, direction));
    StoreInterleaved(a, k, Subtract(bin, exchange));
    StoreInterleavedBackwards(a, count - k, PlusConjugate(mirror, exchange));
  }
}

// Built by whichever thread comes first, and then only read.
const Plan& PlanFor(size_t n) {
  static const Plan kSmall(kMaxSize / 2);
  static const Plan kLarge(kMaxSize);
  return n == kMaxSize ? kLarge : kSmall;
}

}  // namespace

void LaneRealFftForward(std::span<float> a) {
  const Plan& plan = PlanFor(a.size());
  const size_t count = plan.PointCount();
  Points z;
  plan.ComplexStages<false>(a.data(), z);
  plan.MixMirroredBins(z, a.data(), 1.0F);
  a[count] = z.re[count / 2];
  a[count + 1] = z.im[count / 2];
  a[0] = z.re[0] + z.im[0];
  a[1] = z.re[0] - z.im[0];
}

// A backward transform is a forward one of the points with their parts exchanged.
void LaneRealFftInverse(std::span<float> a) {
  const Plan& plan = PlanFor(a.size());
  const float nyquist = (a[0] - a[1]) * 0.5F;
  a[0] = a[0] - nyquist;
  a[1] = nyquist;
  plan.MixMirroredBins(a.data(), -1.0F);
  Points z;
  plan.ComplexStages<true>(a.data(), z);
}

}  // namespace kavrel::apm
